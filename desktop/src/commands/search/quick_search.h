// The quick search by file name or first heading (`fuzzy_search_files`, the
// quick-paste palette's file mode, called at each keystroke).
//
// It walks the whole data directory as the file system lists it and stops
// after `limit` matches, so which files it returns depends on that order.
// While the file watcher vouches for the index, the walk and the rows come
// from memory: the files of the walk the watcher keeps (lib/file_watcher.h),
// in its order, each with its row's lower-cased name and title, kept folder
// by folder (a folder's part made again only once its listing or its rows
// change), so that a keystroke goes down lists in memory and reads no
// metadata and no text of a file the index takes (a file the index takes
// without a row does not match).
//
// A keystroke never makes that list nor reads the rows: one thread beside
// the keystrokes brings the rows up to date and makes the list, and a
// keystroke takes the list of now when it is ready within a moment (a note
// saved costs its folder's part, a few milliseconds), else the list made
// before (the files as they were a moment ago), and the windows are told
// to ask again (`search-index-updated`) once the list of now is made. Nor
// does a keystroke wait for the watcher's keeper: while another thread
// holds it (writing a save's row, a commit catching up), the list as it
// stands answers.
//
// Right after start, while the watcher's start-up pass takes in what
// changed while no watcher ran, an index built before answers as it stands,
// in the order its rows were written: its rows are read in the background
// once the watcher is in place (`prepare_quick_search`) and matched in
// memory, nothing is walked or read, and the windows ask again once the
// pass has changed rows. A keystroke before they are in answers with
// nothing, and the windows ask again once they are. Those rows answer after
// the pass too, until the first list of the start is made (without them,
// nothing answers until it is made). Without a watcher that vouches or such a pass, the folders are
// walked and a row serves when the file's metadata is the row's. Any other
// file is read, as it always was (files outside the indexed folders, links,
// changed or new files, no index yet).
#pragma once

#include <chrono>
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

// Readies the quick search of `root` before anyone types, in the
// background: once its watcher is in place, the rows of the index built
// before are read; once the watcher vouches for the index (its start-up
// pass armed it), the list is made. Nothing without a watcher.
void prepare_quick_search(const std::filesystem::path& root);

// Has the list of `root` brought up to date with every change its watcher
// handled so far, and waits until it is or `most` went by; false then.
// Tests, and benchmarks that time the keystrokes once it is made.
bool wait_for_quick_list(const std::filesystem::path& root, std::chrono::milliseconds most);

// Tests: `hook` is told, each time the kept list is made, how many of its
// files were made anew and how many were taken one by one from the list
// before (those of the folders whose parts were made again); the folders'
// parts taken as they were count in neither. Null for none.
void set_quick_list_hook(void (*hook)(size_t made, size_t taken));

// Tests: `hook` is called on the thread that reads the index's rows for a
// start, before it reads them. Null for none.
void set_quick_rows_hook(void (*hook)());

}  // namespace penlore
