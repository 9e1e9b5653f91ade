/*
 * Asks the file system through the error_code overloads, so a failed query ends the listing or
 * answers false instead of throwing.
 */
#include "commands/files/tree_walk.h"

namespace fs = std::filesystem;

namespace penlore {

void list_folder(const fs::path& dir,
                 const std::function<void(const fs::directory_entry&)>& on_entry) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // An error while advancing ends the loop; entries already passed to the callback stay reported.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) on_entry(*it);
}

bool is_regular_file_followed(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool has_extension(const fs::path& path, std::string_view extension) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return std::string_view(name).substr(dot + 1) == extension;
}

}  // namespace penlore
