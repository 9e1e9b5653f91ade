// Writing the entries of the working tree that a sync changes: the move, the
// undoing of a move cut off, and the writing back of changes that waited.
//
// Each file or link is written under a temporary name beside its place and
// renamed over whatever stands there (utils/text_file.h: `PendingFlush`), so
// that a process killed at any write leaves every entry whole, at its old
// version or its new one; a batch of writes reaches the disk together at
// the flush of its `PendingFlush`. A file is written as git's own checkout
// writes it: its mode, and its bytes through every filter that applies
// (checkout_filters.h), which git's checkout itself makes where one may
// (git_checkout.h). Runs on the calling thread.
#pragma once

#include <git2.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sync/git/git_objects.h"
#include "sync/working_tree/checkout_filters.h"
#include "utils/result.h"
#include "utils/text_file.h"

namespace penlore {

// What stands at `path` in the working tree, as the entry git would make of
// it; nothing for no file (or a folder). An entry that cannot be read has
// the mode "?" and no id.
std::optional<TreeEntry> working_entry(git_repository* objects, const std::filesystem::path& path);

// Whether what stands in the working tree (`working_entry`) holds what
// `entry` holds: the same content, a link for a link; the file mode aside.
bool same_content(const std::optional<TreeEntry>& working, const std::optional<TreeEntry>& entry);

// `same_content`, and for a file the same mode: what git's checkout leaves
// as it is.
bool same_entry(const std::optional<TreeEntry>& working, const std::optional<TreeEntry>& entry);

// Writes entries of one tree into the working tree `repo`.
class EntryWriter {
 public:
  // `tree`: the tree the entries are of, whose attributes apply;
  // `pending` makes every write durable.
  EntryWriter(git_repository* objects, std::filesystem::path repo, std::string tree,
              PendingFlush& pending);

  // Writes `entry` (a file or a link) at `rel`, replacing whatever stands
  // there in one rename; a folder that holds no file at any depth gives
  // way, as it would to git's own checkout. A file whose bytes a filter may
  // change is left for `write_filtered`.
  Status write(const std::string& rel, const TreeEntry& entry);

  // Has git's checkout make the files `write` left for it and puts each in
  // its place; `written` is told of each. Nothing to do without any.
  Status write_filtered(const std::function<void(const std::string&)>& written = {});

  // How many files wait for `write_filtered`.
  size_t left_for_git() const { return filtered_.size(); }

  // Each entry written so far, with the stat data of what was put there.
  const std::vector<std::pair<std::string, struct stat>>& written() const { return written_; }

 private:
  // Readies the folders of `rel`, then has `put` write at its path; a
  // folder that holds no file at any depth there gives way.
  Status place(const std::string& rel,
               const std::function<Status(const std::filesystem::path&, struct stat&)>& put);

  git_repository* objects_;
  std::filesystem::path repo_;
  PendingFlush& pending_;
  CheckoutFilters filters_;
  // core.symlinks (working_tree_scan.h): a link is written as git writes it.
  bool symlinks_ = true;
  std::vector<std::pair<std::string, TreeEntry>> filtered_;
  std::vector<std::pair<std::string, struct stat>> written_;
  // Folders known to stand, made where they did not.
  std::unordered_set<std::string> folders_ready_;
};

// Removes the entry at `rel` (a file or a link) and the folders it leaves
// empty.
Status remove_entry(const std::filesystem::path& repo, const std::string& rel);

// Tests: `hook` is called before each entry written or removed here, and
// before each record the writers of the working tree write (`before_each_write`).
void set_entry_write_hook(void (*hook)());
void before_each_write();

}  // namespace penlore
