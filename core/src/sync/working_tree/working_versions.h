// What stands at paths of the working tree, as git's own status tells it:
// the entry git would make of each (entry_writes.h: `working_entry`), but
// with the blob a file holds after git's clean filters. A file that a filter
// driver, an encoding or an end-of-line rule wrote (checkout_filters.h)
// holds its blob's version although its bytes differ, and a file whose
// bytes equal a blob does not where a filter would change them.
//
// A file whose stat data in git's index vouch for it holds the index's
// version, as the status trusts them, without being read; another is hashed,
// by git itself where a filter may apply (one run for all the paths looked
// at together), else in the process. Not thread-safe: one per batch, on the
// thread that uses it.
#pragma once

#include <git2.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "sync/working_tree/checkout_filters.h"
#include "sync/working_tree/working_tree_scan.h"

namespace penlore {

class WorkingVersions {
 public:
  // `tree`: the tree the working tree is compared with, whose attributes
  // files count as well.
  WorkingVersions(git_repository* objects, std::filesystem::path repo, std::string tree);

  // Looks at `paths` together (none may lie below a link: nothing is read
  // through one).
  void look_at(const std::vector<std::string>& paths);

  // The same in two steps, for a caller that has looked already: `info` is
  // what stands at `rel` (null for nothing); `settle` ends the look at all
  // the paths noted so far.
  void note(const std::string& rel, const struct stat* info);
  void settle();

  // The entry at `rel`: nothing for no file (or a folder), the mode "?" and
  // no id for one that cannot be read. Looked at now unless `look_at` was.
  std::optional<TreeEntry> at(const std::string& rel);

 private:
  git_repository* objects_;
  std::filesystem::path repo_;
  CheckoutFilters filters_;
  GitIndexPtr index_;
  timespec index_mtime_{};
  StatRules rules_;
  std::unordered_map<std::string, std::optional<TreeEntry>> known_;
  // Files whose version git's clean filters tell: path and mode.
  std::vector<std::pair<std::string, const char*>> for_git_;
};

}  // namespace penlore
