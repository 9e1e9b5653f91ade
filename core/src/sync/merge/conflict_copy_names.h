// The names of the conflict copies a sync writes, free where they go.
//
// A copy is named by `conflict_copy_path` (merge_conflicts.h) with the time
// the sync kept it. The name is taken when an entry of any kind stands there
// in the working tree, when the tree the sync writes holds it, or when this
// namer gave it out already; the next one puts "-2", "-3" … after the time
// stamp. A name too long for this file system, or for the common limit of
// 255 bytes, is cut in its original's part, so that every copy can be
// written here and on the other machines. The merge (remote_wins_merge.h) and the writing back of waiting
// changes (waiting_write_back.h) name their copies here alike.
#pragma once

#include <git2.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "utils/datetime.h"

namespace penlore {

class ConflictCopyNames {
 public:
  // `tree`: the id of the tree whose entries count as taken (empty for
  // none), read from `objects`; `kept_at`: the time in every name.
  ConflictCopyNames(std::filesystem::path repo, git_repository* objects, std::string tree,
                    TimePoint kept_at);

  // A free name beside `rel_path` for the version of `host`.
  std::string free_name(std::string_view rel_path, std::string_view host);

 private:
  bool taken(const std::string& candidate) const;

  std::filesystem::path repo_;
  git_repository* objects_;
  std::string tree_;
  std::string stamp_;
  std::set<std::string> given_;
};

}  // namespace penlore
