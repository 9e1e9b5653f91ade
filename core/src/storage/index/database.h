// The search index database `.metadata/index.db`: opening a connection, the
// schema and its upgrade, and the two bookkeeping values that say whether a
// full indexing has completed under the current schema ("built").
//
// The index is derived from the Markdown files and may be deleted at any
// time. Every operation opens its own connection and uses it on the calling
// thread only; several connections (threads or processes) may share the file:
// in its write-ahead-log mode readers never wait for a writer, and writers
// wait for each other with a 5-second busy timeout (a whole-index run, which
// works in the background, waits up to a minute for each batch).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// How long a writer waits for another one's write transaction: a single
// upkeep write, and a batch of a whole-index run.
inline constexpr int kIndexBusyTimeoutMs = 5000;
inline constexpr int kIndexRunBusyTimeoutMs = 60000;

// `root`/.metadata/index.db
std::filesystem::path index_db_path(const std::filesystem::path& root);

// Opens (creating the file and its folder when missing, unless `create` is
// false) and upgrades the schema. A file whose schema changed is sent back to
// "not built". The first open of a file in a process removes the build files
// that a rebuild of a process gone meanwhile left beside it.
Result<SqliteDb> open_database(const std::filesystem::path& db_path, bool create = true);
// open_database on a new file that this connection alone writes until it is
// closed (a first index built beside the index and then moved into its
// place): no log and no journal on disk, nothing synced, the file locked
// for the connection's life. A file such a connection leaves behind
// unfinished may be damaged and is only ever deleted.
Result<SqliteDb> open_new_database_alone(const std::filesystem::path& db_path);
// Whether `db` writes through the write-ahead log, which lets other
// connections work on its file beside it.
bool writes_through_log(SqliteDb& db);
// open_database on the index of the data directory `root`.
Result<SqliteDb> open_index(const std::filesystem::path& root);
// open_index on an index that is there: a missing file is an error, and
// neither it nor its folder is made. For work that follows changes in a data
// directory that may be going away, which must not leave an index behind.
Result<SqliteDb> open_existing_index(const std::filesystem::path& root);

// Adds a missing `documents` column with `alter_sql`; true when it was added.
Result<bool> ensure_column(SqliteDb& db, std::string_view column, const char* alter_sql);

// Whether `last_index_time` is stored: a full reindex completed.
Result<bool> has_index_time(SqliteDb& db);
// The stored `last_index_time`, or nothing when there is none; never fails.
// An unreadable value counts as present (the Unix epoch).
std::optional<std::chrono::sys_seconds> read_last_index_time(SqliteDb& db);
// Records the schema version and the current time as `last_index_time`.
Status mark_indexed(SqliteDb& db);

}  // namespace penlore
