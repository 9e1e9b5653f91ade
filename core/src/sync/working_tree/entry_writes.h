// Writing the entries of the working tree that a sync changes: the move, the
// undoing of a move cut off, and the writing back of changes that waited.
//
// Each file or link is written under a temporary name beside its place and
// renamed over whatever stands there (utils/text_file.h: `PendingFlush`), so
// that a process killed at any write leaves every entry whole, at its old
// version or its new one; a batch of writes reaches the disk together at
// the flush of its `PendingFlush`. git's checkout filters for a path apply
// as its own checkout would apply them. Runs on the calling thread.
#pragma once

#include <git2.h>

#include <filesystem>
#include <optional>
#include <string>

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

// Writes `entry` (a file or a link) at `rel` below `repo`, replacing
// whatever stands there in one rename; a folder that holds no file at any
// depth gives way, as it would to git's own checkout. `filters` serves
// every write of the batch, `pending` makes them durable.
Status write_entry(git_repository* objects, const std::filesystem::path& repo,
                   const std::string& rel, const TreeEntry& entry, PendingFlush& pending,
                   CheckoutFilters& filters);

// Removes the entry at `rel` (a file or a link) and the folders it leaves
// empty.
Status remove_entry(const std::filesystem::path& repo, const std::string& rel);

// Tests: `hook` is called before each entry written or removed here, and
// before each record the writers of the working tree write (`before_each_write`).
void set_entry_write_hook(void (*hook)());
void before_each_write();

}  // namespace penlore
