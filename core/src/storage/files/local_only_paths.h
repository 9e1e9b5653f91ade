// Folders of the data directory that stay on this machine: the bookkeeping
// in ".metadata" (the access token in config.toml, the index, logs), the SSH
// and backup folders, and the local editor's drafts. They are never
// committed, whatever `.gitignore` says: the ignore rules are restored
// before each commit, repeated in `.git/info/exclude`, and the commit skips
// these paths and drops them from git's index when they were tracked.
#pragma once

#include <git2.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/data_layout.h"
#include "utils/result.h"

namespace penlore {

// True when the repository-relative `rel_path` ('/' separated) is one of the
// folders or lies inside one.
bool is_local_only_path(std::string_view rel_path);

// Makes sure `.gitignore` and `.git/info/exclude` in `root` ignore every
// folder: lines that are missing are added, lines a user added stay.
Status restore_ignore_rules(const std::filesystem::path& root);

// Removes every entry under the folders from `index` (in memory); the
// paths removed.
std::vector<std::string> remove_local_only_entries(git_index* index);

// The same for the repository in `root`, written to disk when something was
// removed. Nothing happens when `root` holds no repository.
Result<std::vector<std::string>> untrack_local_only_folders(const std::filesystem::path& root);

}  // namespace penlore
