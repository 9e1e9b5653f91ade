/*
 * Collects the walker's regular files into a sorted set, cutting the folder's own prefix from each
 * path.
 */
#include "files_below.h"

#include "utils/folder_walk.h"

namespace penlore::testing {

std::set<std::string> files_below(const std::filesystem::path& dir) {
  std::set<std::string> out;
  std::string prefix = dir.native();
  // "/a" becomes "/a/", so cutting 3 characters turns "/a/b.md" into "b.md".
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  walk_folder(dir.native(), [&](const FolderEntry& entry) {
    if (entry.kind == EntryKind::file) out.insert(entry.path.substr(prefix.size()));
    return WalkStep::go_on;
  });
  return out;
}

}  // namespace penlore::testing
