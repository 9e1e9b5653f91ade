// The quick search by file name or first heading (`fuzzy_search_files`, the
// quick-paste palette's file mode, called at each keystroke).
//
// It walks the whole data directory as the file system lists it and stops
// after `limit` matches, so which files it returns depends on that order.
// While the file watcher vouches for the index, that walk comes from the
// listings the watcher keeps (lib/file_watcher.h): the same entries in the
// same order, with no folder listed that did not change. A
// file's title and activity time come from its index row when the row is
// still the file's. When the file watcher vouches for every row, the rows
// are scanned for matches once, and a file the index takes is matched by
// its name alone (the walk reads no metadata and no text of it); else a row
// serves when the file's metadata is the row's. Any other file is read, as
// it always was (files outside the indexed folders, links, changed or new
// files, no index yet).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/search/search.h"

namespace penlore {

// The first `limit` matches in walk order (a limit of 0 still looks at one
// file), newest first.
std::vector<SearchResult> quick_search(const std::filesystem::path& root, const std::string& query,
                                       uint64_t limit);

}  // namespace penlore
