// The plan of a working-tree move (working_tree_move.h): one decision per
// path that differs between the commit the move starts from and its result
// — written, removed, waiting (waiting_writes.h), or the cause that refuses
// the whole move — made before anything is written.
#pragma once

#include <git2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sync/git/git_objects.h"
#include "sync/working_tree/waiting_writes.h"
#include "utils/result.h"

namespace penlore {

// What the move writes, and why it may not.
struct MovePlan {
  std::vector<std::string> removals;
  std::vector<std::pair<std::string, TreeEntry>> writes;
  std::vector<WaitingWrite> waiting;
  // The folders of submodules the result brings: made empty where nothing
  // stands, as git's checkout makes them (without one git takes the
  // submodule for deleted here).
  std::vector<std::string> submodule_folders;
  std::optional<std::string> refused;
  // The path whose local change refused it.
  std::string in_the_way;
};

// Plans the move from `from` to `to` as `git reset --keep` would make it:
// only the paths that differ between the two change, and none of them may
// hold a change of its own here (edited, deleted, or new and not committed,
// in the working tree or staged), nor a file of its own where a folder must
// go; a folder whose files all leave gives way to a file or link. Where
// what stands here is of a kind no pull writes (path_kinds.h: a link to a
// folder, a repository of its own, what no commit takes), the change waits.
// One walk of the two trees; each path is looked at on its own.
Result<MovePlan> plan_move(const std::filesystem::path& repo, git_repository* objects,
                           const std::string& from, const std::string& to);

}  // namespace penlore
