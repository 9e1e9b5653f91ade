// Files made by git's own checkout, for the writes whose bytes a filter may
// change (checkout_filters.h): git writes them into a folder of their own in
// the repository's git folder, byte for byte and mode for mode as its
// checkout writes them into the working tree, and the caller renames each
// into its place. git runs every filter there is: end-of-line rules,
// filter drivers with their configuration, `working-tree-encoding`.
//
// That folder is git's working tree for the run and an index made for it
// names what to write, so that git reads the attributes as its checkout of
// the tree would: the tree's `.gitattributes` first (they are in that
// index), a working tree's own where the tree has none (copied into the
// folder). A process killed meanwhile leaves the folder, which the next
// checkout of any process removes. Runs on the calling thread.
#pragma once

#include <git2.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sync/git/git_objects.h"
#include "sync/working_tree/checkout_filters.h"
#include "utils/result.h"

namespace penlore {

class GitCheckout {
 public:
  // Has git make the files `entries` (paths from the working tree's root,
  // regular files) of the working tree `workdir`, with `attributes` (from
  // CheckoutFilters) in force.
  static Result<GitCheckout> run(git_repository* objects, const std::filesystem::path& workdir,
                                 const std::vector<std::pair<std::string, TreeEntry>>& entries,
                                 const std::vector<AttributesFile>& attributes);

  GitCheckout(GitCheckout&& other) noexcept;
  GitCheckout& operator=(GitCheckout&&) = delete;
  GitCheckout(const GitCheckout&) = delete;
  ~GitCheckout();

  // Where git made the file of `rel`.
  std::filesystem::path made(const std::string& rel) const { return folder_ / rel; }

 private:
  GitCheckout(std::filesystem::path folder, std::filesystem::path index)
      : folder_(std::move(folder)), index_(std::move(index)) {}

  std::filesystem::path folder_;
  std::filesystem::path index_;
};

}  // namespace penlore
