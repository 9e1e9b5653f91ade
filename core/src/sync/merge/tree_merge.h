// Merges made in git's object database only: `git merge-tree --write-tree`
// (git's own merge, with its rename and directory-rename detection) gives
// the merged tree and the conflicted paths, and a rebase is replayed commit
// by commit the same way. A note that one side put in a folder the other
// side renamed moves with the folder, as git's own merge moves it; git's
// merge would also stop there for the user to confirm, which a sync cannot
// ask, so here the move is part of a clean merge. The working tree and the index are never touched:
// only the sync's last step moves them to the result (working_tree_move.h),
// so a sync killed while it merges leaves nothing half-done behind.
//
// Every function runs git in the data directory on the calling thread.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "utils/result.h"

namespace penlore {

// One stage of a conflicted path: [1] the common version, [2] this
// machine's, [3] the other side's. A stage that is absent has no entry.
using ConflictStages = std::array<std::optional<TreeEntry>, 4>;

struct TreeMerge {
  // The merged tree; conflicted paths hold what git left there (text with
  // conflict markers, a side moved aside under a "~" name).
  std::string tree;
  std::map<std::string, ConflictStages> conflicts;
  // git's "CONFLICT (…)" lines, for the log.
  std::vector<std::string> messages;
  // Paths that git moved into the folder one side renamed, because the
  // other side put them in that folder under its old name: the path in
  // `tree` → the side's own.
  std::map<std::string, std::string> moved_into_renamed_folder;
  bool clean() const { return conflicts.empty(); }
};

// Merges commit `theirs` into commit `ours`; two histories without a common
// commit merge against the empty tree when `unrelated` allows it. An error
// when git cannot merge at all.
Result<TreeMerge> merge_commits(const std::filesystem::path& repo, const std::string& ours,
                                const std::string& theirs, bool unrelated = false);

// The commits of `ours` since `base` replayed one by one on top of `onto`,
// each keeping its author and message (one that changes nothing there is
// dropped, as a rebase drops it). Nothing when a commit does not apply
// without a conflict, when the range holds a merge, or when it is longer
// than a rebase is worth; the tip of the replayed commits otherwise (`onto`
// itself when every commit was dropped).
Result<std::optional<std::string>> replay_commits(const std::filesystem::path& repo,
                                                  git_repository* objects,
                                                  const std::string& base,
                                                  const std::string& ours,
                                                  const std::string& onto);

}  // namespace penlore
