// The index writes that follow a command's change of files (the index's own
// operations, which these call, are storage/index/index_upkeep.h). Who calls them
// after a write, and when, is after_write.h's policy.
//
// Each operation opens its own connection to the index of the data directory
// `root`, does its one job and closes it; failures are dropped (the next full
// reindex repairs what a failed upkeep missed). Concurrent writers rely on the
// index's busy time-out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "utils/folder_snapshot.h"

namespace penlore {

// (Re)indexes each repository-relative path in order over one connection; a
// failure for one path does not stop the others. Without an index file
// yet, nothing: the first index reads the files.
void index_paths(const std::filesystem::path& root, const std::vector<std::string>& rel_paths);
// Removes each path's document in order over one connection, likewise.
void unindex_paths(const std::filesystem::path& root, const std::vector<std::string>& rel_paths);
// Brings the whole index up to date with the Markdown files.
void refresh_search_index(const std::filesystem::path& root);
// The same from a walk of the data directory a sync took (`walk`, which
// went into the indexed folders), so that the folders are not walked again:
// the paths of `look_again` (written since the walk) are looked at anew.
// Without a walk, the refresh above.
void refresh_search_index(const std::filesystem::path& root, const FolderSnapshot* walk,
                          const std::vector<std::string>& look_again);

}  // namespace penlore
