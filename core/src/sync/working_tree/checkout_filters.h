// Whether git's filters can change what a checkout writes for a path: the
// end-of-line conversion, the filter drivers (`filter=` with a `smudge` in
// the configuration), `working-tree-encoding` and `ident`, which git runs on
// a blob on its way into the working tree.
//
// Every filter git has is switched on by attributes or by the end-of-line
// settings (`core.autocrlf`, `core.eol`): with no attributes file that could
// name the path and those settings off, a blob's bytes are the file's. The
// settings are asked of git itself once, so that every source it reads
// counts (the repository's, the user's and the system's files, those that
// GIT_CONFIG_GLOBAL and GIT_CONFIG_SYSTEM name, includes, and the
// environment's GIT_CONFIG_COUNT and GIT_CONFIG_PARAMETERS); the attributes
// files that reach every path (the system's, the user's, the repository's
// `info/attributes`) are looked for once; a folder's `.gitattributes` is
// looked for once per folder, in the tree being written, which is where
// git's checkout reads it first, in the working tree, and in git's index,
// where git reads it when it tells what a file holds.
//
// The answer errs one way only: `may_change` says no only where git would
// surely write the blob's bytes; where it says yes, git's own checkout
// makes the file (git_checkout.h). Not thread-safe: one per batch of writes,
// on the thread that writes.
#pragma once

#include <git2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"

namespace penlore {

// A `.gitattributes` that reaches what a checkout writes: the tree's entry,
// or else the working tree's own file (the working tree's path then).
struct AttributesFile {
  std::string path;
  std::optional<TreeEntry> in_tree;
};

class CheckoutFilters {
 public:
  // `tree`: the tree whose entries the batch writes (its `.gitattributes`
  // count wherever they stand, as git's checkout reads them).
  CheckoutFilters(git_repository* repo, std::filesystem::path workdir, std::string tree);

  // Whether a filter may change the blob written at `rel` (a path from the
  // working tree's root, '/'-separated).
  bool may_change(const std::string& rel);

  // The `.gitattributes` files found in the folders of the paths asked
  // about so far, each once.
  const std::vector<AttributesFile>& attributes_files() const { return found_; }

 private:
  bool reaches_every_path();
  bool folder_has_attributes(const std::string& folder);

  git_repository* repo_;
  std::filesystem::path workdir_;
  std::string tree_;
  // Settings or an attributes file that reach every path; asked once.
  std::optional<bool> everywhere_;
  // Folder ('' for the root) → a `.gitattributes` stands in it or in one
  // above it.
  std::unordered_map<std::string, bool> folders_;
  GitIndexPtr index_;
  bool index_read_ = false;
  std::vector<AttributesFile> found_;
};

}  // namespace penlore
