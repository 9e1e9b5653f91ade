// Repository-relative paths that must stay inside a folder, links included.
//
// `join_data_path` (files.h) refuses what can be seen in the text: absolute
// paths and ".." components. Commands that write or delete also need to know
// that the file they touch is not reached through a symbolic link that leads
// elsewhere, nor one of the repository's own files; `resolve_contained_path`
// checks all of it before anything is touched.
#pragma once

#include <filesystem>
#include <string_view>

#include "utils/result.h"

namespace penlore {

// What the caller does with the path.
enum class PathUse {
  read,
  change,     // write, delete or import into, by a path the caller was given
  own_files,  // write the application's own bookkeeping (such as in .metadata)
};

// Joins `rel_path` ("/" or "\" separators) onto `root` and returns the joined
// (not the resolved) path. Refuses absolute paths, empty and ".." components,
// the root itself, and paths whose existing part resolves, through links,
// outside `root` or passes a link whose target is missing. The missing tail of a path is taken as
// written. A path to change is also refused, as written or as resolved, when it has a ".git"
// component, begins with ".metadata" or is the root's ".gitignore":
// "Path is reserved for the repository's own files: {path}".
Result<std::filesystem::path> resolve_contained_path(const std::filesystem::path& root,
                                                     std::string_view rel_path,
                                                     PathUse use = PathUse::change);

// The folders `contained_write_path` creates.
enum class CreateFolders {
  none,     // none: the path is expected to exist
  parents,  // the missing folders above the path
  path,     // the path itself as a folder, and those above it
};

// Checks `rel_path` as `resolve_contained_path` does for a change, creates
// the folders asked for (inside `root`, since the existing part was checked)
// and returns the real path: every link resolved, so that a writer that
// opens it without following links writes where the check looked.
Result<std::filesystem::path> contained_write_path(const std::filesystem::path& root,
                                                   std::string_view rel_path,
                                                   CreateFolders create = CreateFolders::parents);

// True when `path`, with every link resolved, lies strictly inside `root`
// (also resolved). False when either cannot be resolved.
bool resolves_inside(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace penlore
