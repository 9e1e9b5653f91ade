#include "sync/merge/conflict_copy_names.h"

#include "storage/files/files.h"
#include "sync/git/git_objects.h"
#include "sync/merge/merge_conflicts.h"

namespace penlore {

ConflictCopyNames::ConflictCopyNames(std::filesystem::path repo, git_repository* objects,
                                     std::string tree, TimePoint kept_at)
    : repo_(std::move(repo)),
      objects_(objects),
      tree_(std::move(tree)),
      stamp_(local_time_text(kept_at, "%Y%m%dT%H%M%S")) {}

std::string ConflictCopyNames::free_name(std::string_view rel_path, std::string_view host) {
  std::string candidate = conflict_copy_path(rel_path, stamp_, host);
  for (int n = 2; taken(candidate); ++n) {
    candidate = conflict_copy_path(rel_path, stamp_ + "-" + std::to_string(n), host);
  }
  given_.insert(candidate);
  return candidate;
}

bool ConflictCopyNames::taken(const std::string& candidate) const {
  return given_.contains(candidate) || (!tree_.empty() && tree_entry(objects_, tree_, candidate)) ||
         entry_exists(repo_ / candidate);
}

}  // namespace penlore
