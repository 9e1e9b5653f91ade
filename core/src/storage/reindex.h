// The full reindex: walks the ten indexed folders of the data directory,
// writes every changed document, removes the rows of files that are gone
// and marks the index built.
//
// It works on the caller's connection and thread for its writes, all in one
// transaction; the files are read and hashed on several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "storage/sqlite.h"
#include "utils/result.h"

namespace penlore {

// What the full reindex shows of the texts it reads, so that a caller can
// look at every text without the files or the stored texts being read again.
struct TextVisitor {
  // Called for each text read, on the reading threads (concurrently) or on
  // the calling thread: whether the caller takes that document.
  std::function<bool(std::string_view text)> test;
  // Called on the calling thread, in walk order, with the id of each
  // document whose last text read passed `test`.
  std::function<void(std::string&& id)> take;
  // Called once after a reindex that read every file and succeeded while no
  // other connection committed, with the connection's data version then. As long as it stays
  // the same, the stored texts are exactly the texts tested (every document
  // has one full-text row, whose text hashes to its `content_hash`).
  std::function<void(int64_t data_version)> settled;
};

// Returns the number of Markdown files processed (changed or not). A file
// whose size, modification and change times (with nanoseconds), inode and
// device are those stored with its row is not read, unless one of its times
// is not older than the moment that row was written.
Result<uint32_t> reindex_all(SqliteDb& db, const std::filesystem::path& root);
// The same, showing each text read to `visitor` (none: null).
Result<uint32_t> reindex_all(SqliteDb& db, const std::filesystem::path& root,
                             const TextVisitor* visitor);

// Tests: `hook` is called with the path of every file the full reindex
// opens, on the reading threads; null for none.
void set_reindex_open_hook(void (*hook)(const char* path));

}  // namespace penlore
