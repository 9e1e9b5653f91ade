/*
 * Gives out conflict copy names by trying numbered time stamps until one is free in the working
 * tree, the tree to be written and the names already given.
 */
#include "sync/merge/conflict_copy_names.h"

#include <algorithm>

#include "storage/files/files.h"
#include "sync/git/git_objects.h"
#include "sync/merge/merge_conflicts.h"
#include "utils/name_limit.h"

namespace penlore {

ConflictCopyNames::ConflictCopyNames(std::filesystem::path repo, git_repository* objects,
                                     std::string tree, TimePoint kept_at)
    : repo_(std::move(repo)),
      objects_(objects),
      tree_(std::move(tree)),
      stamp_(local_time_text(kept_at, "%Y%m%dT%H%M%S")) {}

std::string ConflictCopyNames::free_name(std::string_view rel_path, std::string_view host) {
  // A name every machine's file system holds, as well as this one's.
  const size_t slash = rel_path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : rel_path.substr(0, slash);
  const size_t limit = std::min(kCommonNameLimit, name_limit(repo_ / folder));
  std::string candidate = conflict_copy_path(rel_path, stamp_, host, limit);
  // The number joins the stamp before the name is built, so "20250101T090000-2" is counted in the
  // length limit as well.
  for (int n = 2; taken(candidate); ++n) {
    candidate = conflict_copy_path(rel_path, stamp_ + "-" + std::to_string(n), host, limit);
  }
  // Remembered at once, because the copy may not be on disk or in the tree when the next name is
  // asked for.
  given_.insert(candidate);
  return candidate;
}

bool ConflictCopyNames::taken(const std::string& candidate) const {
  return given_.contains(candidate) || (!tree_.empty() && tree_entry(objects_, tree_, candidate)) ||
         entry_exists(repo_ / candidate);
}

}  // namespace penlore
