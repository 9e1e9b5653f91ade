// Keeping the index in step between full reindexes: the refresh of one
// folder, single-file upkeep, and the full rebuild.
//
// Every call works on the caller's connection and thread; the folder
// refresh writes its rows in one transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// Brings the rows of one folder (relative to `root`) up to date, reading
// only files whose modification time or size changed.
Status refresh_folder(SqliteDb& db, const std::filesystem::path& root, std::string_view folder);
// Indexes one file; false when it is not a file the index takes.
Result<bool> index_file(SqliteDb& db, const std::filesystem::path& root, std::string_view rel_path);
// Removes one document; true when a row was removed.
Result<bool> remove_document(SqliteDb& db, std::string_view rel_path);
// Deletes the index file (and its journal files) and runs a full reindex on
// a new one.
Result<uint32_t> rebuild_index(const std::filesystem::path& root);

}  // namespace penlore
