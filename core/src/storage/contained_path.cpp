#include "storage/contained_path.h"

#include <string>

#include "storage/files.h"

namespace penlore {

namespace fs = std::filesystem;

bool resolves_inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  fs::path real_root = fs::weakly_canonical(root, ec);
  if (ec) return false;
  fs::path real_path = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto root_it = real_root.begin();
  auto path_it = real_path.begin();
  for (; root_it != real_root.end(); ++root_it, ++path_it) {
    // weakly_canonical keeps a trailing separator as an empty last element.
    if (root_it->empty() && std::next(root_it) == real_root.end()) break;
    if (path_it == real_path.end() || *root_it != *path_it) return false;
  }
  // Strictly inside: at least one non-empty component beyond the root.
  for (; path_it != real_path.end(); ++path_it) {
    if (!path_it->empty()) return true;
  }
  return false;
}

Result<fs::path> resolve_contained_path(const fs::path& root, std::string_view rel_path) {
  auto joined = join_data_path(root, rel_path);
  if (!joined) return joined;
  std::string normalized(rel_path);
  for (char& c : normalized) {
    if (c == '\\') c = '/';
  }
  // "a//b.md" or a trailing "/" names something other than what the page
  // showed; refuse rather than guess.
  if (normalized.find("//") != std::string::npos || normalized.back() == '/') {
    return make_error("Invalid path inside the data directory: " + normalized);
  }
  if (!resolves_inside(root, *joined)) {
    return make_error("Path must not leave the data directory: " + normalized);
  }
  return joined;
}

}  // namespace penlore
