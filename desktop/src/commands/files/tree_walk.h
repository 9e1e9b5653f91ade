// Listing one folder of user files (the data directory, the assistants'
// folders) and the questions asked of its entries. Walks of a whole tree use
// `walk_folder` (utils/folder_walk.h).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace penlore {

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
