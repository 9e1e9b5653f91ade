// Walking a folder tree of user files (the data directory, the assistants'
// folders) without following links into other folders.
//
// Entries are visited depth first, each folder's entries in the order the
// file system lists them. Folders that cannot be read and entries whose type
// cannot be read are passed over silently. A link is reported as an entry of
// its own and never entered, so a cycle of links cannot make a walk endless.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace penlore {

// Calls `on_entry` for every entry below `dir` that is not a real folder
// (files, links, other kinds) until it returns false. `dir` itself missing or
// not a folder: nothing. Returns false when the walk was stopped.
using WalkVisitor = std::function<bool(const std::filesystem::directory_entry&)>;
bool walk_tree(const std::filesystem::path& dir, const WalkVisitor& on_entry);

// Calls `on_entry` for each entry directly in `dir`, in listing order;
// nothing when `dir` cannot be listed.
void list_folder(const std::filesystem::path& dir,
                 const std::function<void(const std::filesystem::directory_entry&)>& on_entry);

// A regular file once links are followed.
bool is_regular_file_followed(const std::filesystem::directory_entry& entry);
bool is_folder(const std::filesystem::path& path);

// The text after the last "." of the file name, compared exactly; a name
// that only begins with "." has no extension.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace penlore
