// Whether git's filters can change what a checkout writes for a path: the
// end-of-line conversion and the attribute-driven drivers that git, and
// libgit2 for it, run on a blob on its way into the working tree.
//
// Every filter git has is switched on by attributes or by the end-of-line
// settings (`core.autocrlf`, `core.eol`): with no attributes file that could
// name the path and those settings off, a blob's bytes are the file's. Asking
// git for the filters of each path costs a walk of the attribute files of
// every folder above it; asking once which attribute files exist costs a
// look per folder.
//
// The answer is a hint that errs one way only: `may_change` says no only
// where git's filter list is surely empty; otherwise the caller asks git
// (`git_blob_filter`), which decides what is written. Not thread-safe: one
// per batch of writes, on the thread that writes.
#pragma once

#include <git2.h>

#include <string>
#include <unordered_map>

#include "sync/git/git2_handles.h"

namespace penlore {

class CheckoutFilters {
 public:
  explicit CheckoutFilters(git_repository* repo);

  // Whether a filter may change the blob written at `rel` (a path from the
  // working tree's root, '/'-separated). Call it for every path the batch
  // writes, in the order it writes them: a `.gitattributes` the batch
  // writes counts for every path written after it.
  bool may_change(const std::string& rel);

 private:
  bool folder_has_attributes(const std::string& folder);

  git_repository* repo_;
  // Attributes or settings that reach every path: the system's, the user's
  // or the repository's attributes file, or an end-of-line setting.
  bool everywhere_ = false;
  GitIndexPtr index_;
  bool index_read_ = false;
  // Folder ('' for the root) → a `.gitattributes` stands in it or in one
  // above it, in the working tree or in git's index.
  std::unordered_map<std::string, bool> folders_;
};

}  // namespace penlore
