// The one walk of a folder tree: depth first, each folder's entries in the
// order the file system lists them, never following a symbolic link.
//
// Every entry below the folder is shown to the visitor with its own type (a
// link as a link, whatever it points to); a folder is shown before its
// contents, and the visitor decides whether the walk goes into it. Folders
// that cannot be listed and entries whose type cannot be read are passed
// over; a failing listing ends that folder's entries as its end would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore {

enum class EntryKind { file, folder, link, other };

struct FolderEntry {
  // The full path: the walked folder, '/', the names below it. Valid only
  // during the visit.
  const std::string& path;
  EntryKind kind;
  // The entry's inode as its folder's listing gives it; 0 when unknown.
  uint64_t inode = 0;
};

enum class WalkStep {
  go_on,        // for a folder: walk into it
  skip_folder,  // for a folder: leave its contents out
  stop,         // end the whole walk
};

using FolderVisitor = std::function<WalkStep(const FolderEntry&)>;

// Walks below `dir` (not shown itself). False when the visitor stopped the
// walk. `dir` missing or not a folder: nothing is shown.
bool walk_folder(const std::string& dir, const FolderVisitor& visit);

// One folder's entries as walk_folder shows them (names, in the file
// system's order, with their kinds); empty when it cannot be listed.
struct ListedEntry {
  std::string name;
  EntryKind kind;
};
std::vector<ListedEntry> list_folder_entries(const std::string& dir);

// Tests: `hook` is called with the path of every folder listed (by a walk,
// by list_folder_entries or by a snapshot, folder_snapshot.h); null for
// none.
void set_folder_listing_hook(void (*hook)(const char* path));
// Tells that hook of a folder another lister lists.
void note_folder_listing(const char* path);

// A regular file once links are followed (a link is looked up; a plain file
// is known from the listing).
bool is_regular_file_followed(const FolderEntry& entry);

}  // namespace penlore
