// Repository-relative paths that must stay inside a folder, links included.
//
// `join_data_path` (files.h) refuses what can be seen in the text: absolute
// paths and ".." components. Commands that write or delete also need to know
// that the file they touch is not reached through a symbolic link that leads
// elsewhere; `resolve_contained_path` checks both before anything is touched.
#pragma once

#include <filesystem>
#include <string_view>

#include "utils/result.h"

namespace penlore {

// Joins `rel_path` ("/" or "\" separators) onto `root` and returns the joined
// (not the resolved) path. Refuses absolute paths, empty and ".." components,
// the root itself, and paths whose existing part resolves, through links,
// outside `root`. The missing tail of a path is taken as written.
Result<std::filesystem::path> resolve_contained_path(const std::filesystem::path& root,
                                                     std::string_view rel_path);

// True when `path`, with every link resolved, lies strictly inside `root`
// (also resolved). False when either cannot be resolved.
bool resolves_inside(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace penlore
