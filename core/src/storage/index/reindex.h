// The full reindex: walks the ten indexed folders of the data directory,
// writes every changed document, removes the rows of files that are gone
// and marks the index built.
//
// It works on the caller's connection and thread for its writes, all in one
// transaction; the files are read and hashed on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/index/sqlite.h"
#include "utils/folder_snapshot.h"
#include "utils/result.h"

namespace penlore {

// Files prepared in parallel before their rows are written and committed:
// bounds the memory of a first index, where every file's text is kept until
// its row is written, and lets other writers in between batches.
inline constexpr size_t kReindexFilesPerBatch = 2048;

// Returns the number of Markdown files processed (changed or not). A file
// whose size, modification and change times (with nanoseconds), inode and
// device are those stored with its row is not read, unless one of its times
// is not older than the moment that row was written.
Result<uint32_t> reindex_all(SqliteDb& db, const std::filesystem::path& root);

// The same, asking `give_way` while it walks, reads the stored rows and
// before each file (from several threads at once): once it answers true the
// run stops as soon as it can, keeps the rows written so far (each is right
// for its file) and fails without marking the index built.
Result<uint32_t> reindex_all(SqliteDb& db, const std::filesystem::path& root,
                             const std::function<bool()>& give_way);

// The same from a walk of the data directory taken before (`walk`, whose
// top folder is `root` and which went into the indexed folders: a sync's
// look at every file), so that the folders are not walked again: a file's
// metadata are those the walk read, except for the paths of `look_again`
// (written since by one that knows), which are looked up now. A folder the
// walk did not list (a link in an indexed folder's place) is walked now.
Result<uint32_t> reindex_all(SqliteDb& db, const std::filesystem::path& root,
                             const FolderSnapshot& walk,
                             const std::vector<std::string>& look_again);

// Tests: `hook` is called with the path of every file the full reindex
// opens, on the reading threads; null for none.
void set_reindex_open_hook(void (*hook)(const char* path));

}  // namespace penlore
