// Keeping the search index current after a command changed files (the
// index's own operations, which these call, are storage/index_upkeep.h).
//
// Each operation opens its own connection to the index of the data directory
// `root`, does its one job and closes it; failures are dropped (the next full
// reindex repairs what a failed upkeep missed). Concurrent writers rely on the
// index's busy time-out. The spawners run the work on a detached, counted
// thread (lib/thread_guard.h) and return at once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace penlore {

// (Re)indexes one repository-relative path.
void index_path(const std::filesystem::path& root, const std::string& rel_path);
// Removes one path's document.
void unindex_path(const std::filesystem::path& root, const std::string& rel_path);
// Removes each path's document in order over one connection; a failure for
// one path does not stop the others.
void unindex_paths(const std::filesystem::path& root, const std::vector<std::string>& rel_paths);
// Brings the whole index up to date with the Markdown files.
void refresh_search_index(const std::filesystem::path& root);

void spawn_index_path(std::filesystem::path root, std::string rel_path);
void spawn_unindex_path(std::filesystem::path root, std::string rel_path);

}  // namespace penlore
