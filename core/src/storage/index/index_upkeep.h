// Keeping the index in step between full reindexes: the refresh of one
// folder, single-file upkeep, and the full rebuild.
//
// Every call works on the caller's connection and thread; the folder
// refresh writes its rows in one transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
// Runs a full reindex on a new index file and puts it in the place of the
// index (and its journal files) once it is complete.
Result<uint32_t> rebuild_index(const std::filesystem::path& root);

// Writes every row of a new index on its connection (a full reindex).
using IndexFill = std::function<Result<uint32_t>(SqliteDb& db)>;
// The first index of `root`, when there is no index file yet: built as a
// rebuild builds (`fill` on a new file of its own, written without a log),
// then put at the index's path unless another process put one there
// meanwhile. With `keep_unfinished`, the rows of a `fill` that failed take
// the path all the same (not marked built, as a failed full reindex leaves
// any index); otherwise the path stays free. True when this call made the
// index; false when there was one; an error when the file could not be
// made or a `fill` without `keep_unfinished` failed.
Result<bool> build_missing_index(const std::filesystem::path& root, const IndexFill& fill,
                                 bool keep_unfinished = true);

}  // namespace penlore
