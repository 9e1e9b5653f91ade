// The quick search by file name or first heading (`fuzzy_search_files`, the
// quick-paste palette's file mode, called at each keystroke).
//
// It walks the whole data directory as the file system lists it and stops
// after `limit` matches, so which files it returns depends on that order.
// While the file watcher vouches for the index, the walk and the rows come
// from memory: the files of the walk the watcher keeps (lib/file_watcher.h),
// in its order, each with its row's lower-cased name and title, kept folder
// by folder between searches (a folder's part made again only once its
// listing or its rows change), so that a keystroke goes down lists in
// memory and reads no metadata and no text of a file the index takes (a
// file the index takes without a row does not match). A keystroke never
// waits for the watcher's keeper: while another thread holds it (writing a
// save's row, a commit catching up), the rows and walk as they stand answer.
// Right after start, while the watcher's start-up pass takes in what changed
// while no watcher ran, an index built before answers as it stands, in the
// order its rows were written: nothing is walked or read then, and the
// windows ask again once the pass has changed rows. Without a watcher that
// vouches or such a pass, the folders are walked and a row serves when the
// file's metadata is the row's. Any other file is read, as it always was
// (files outside the indexed folders, links, changed or new files, no index
// yet).
#pragma once

#include <cstddef>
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

// Makes the rows and the list the quick search keeps for `root`, once its
// watcher vouches for the index, so that the first keystroke finds them
// ready; nothing otherwise. Run when the watcher's start-up pass has armed it.
void prepare_quick_search(const std::filesystem::path& root);

// Tests: `hook` is told, each time the kept list is made, how many of its
// files were made anew and how many were taken one by one from the list
// before (those of the folders whose parts were made again); the folders'
// parts taken as they were count in neither. Null for none.
void set_quick_list_hook(void (*hook)(size_t made, size_t taken));

}  // namespace penlore
