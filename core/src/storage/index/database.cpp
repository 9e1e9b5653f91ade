#include "storage/index/database.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "storage/files/data_layout.h"
#include "storage/index/fts_snippet.h"
#include "storage/index/index_writes.h"
#include "storage/index/like_match.h"
#include "storage/index/trigram_backlog.h"
#include "storage/index/trigram_index.h"
#include "utils/text_file.h"

namespace penlore {

namespace {

// 3: a file named by its date is titled by its first line of text.
constexpr const char* kSchemaVersion = "3";

// Creates what is missing and leaves existing objects alone, so it runs on
// every open. The activity index is created after the column upgrade: files
// of an earlier schema have no `activity_ts` until then.
constexpr const char* kSchemaBatch = R"sql(
CREATE TABLE IF NOT EXISTS documents (
    id          TEXT PRIMARY KEY,
    file_path   TEXT NOT NULL UNIQUE,
    source_type TEXT NOT NULL,
    title       TEXT NOT NULL,
    created_at  TEXT NOT NULL,
    activity_at TEXT NOT NULL DEFAULT '',
    activity_ts INTEGER NOT NULL DEFAULT 0,
    file_mtime_ms INTEGER NOT NULL DEFAULT 0,
    file_size INTEGER NOT NULL DEFAULT 0,
    content_hash TEXT NOT NULL,
    file_mtime_ns INTEGER,
    file_ctime_ns INTEGER,
    file_inode INTEGER,
    file_device INTEGER,
    indexed_at_ns INTEGER,
    source TEXT
);
CREATE INDEX IF NOT EXISTS idx_docs_type ON documents(source_type);
CREATE INDEX IF NOT EXISTS idx_docs_created ON documents(created_at);
CREATE VIRTUAL TABLE IF NOT EXISTS search_index USING fts5(
    doc_id,
    title,
    content,
    tokenize='unicode61'
);
CREATE TABLE IF NOT EXISTS metadata (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS document_changes (
    seq       INTEGER PRIMARY KEY,
    file_path TEXT
);
)sql";

struct ColumnUpgrade {
  const char* column;
  const char* alter_sql;
  // Rows without a value of the column are wrong until rewritten: the index
  // counts as not built. Otherwise a missing value only means "unknown".
  bool forgets_index_time;
  // Run once the column is added: marks the rows the reindex must rewrite
  // although their files did not change (nullptr: none).
  const char* refill_sql = nullptr;
};

constexpr ColumnUpgrade kColumnUpgrades[] = {
    {"activity_at", "ALTER TABLE documents ADD COLUMN activity_at TEXT NOT NULL DEFAULT ''", true},
    {"activity_ts", "ALTER TABLE documents ADD COLUMN activity_ts INTEGER NOT NULL DEFAULT 0",
     true},
    {"file_mtime_ms", "ALTER TABLE documents ADD COLUMN file_mtime_ms INTEGER NOT NULL DEFAULT 0",
     true},
    {"file_size", "ALTER TABLE documents ADD COLUMN file_size INTEGER NOT NULL DEFAULT 0", true},
    // A file's metadata when it was read, which lets the full reindex pass
    // over an unchanged file; NULL makes it read the file.
    {"file_mtime_ns", "ALTER TABLE documents ADD COLUMN file_mtime_ns INTEGER", false},
    {"file_ctime_ns", "ALTER TABLE documents ADD COLUMN file_ctime_ns INTEGER", false},
    {"file_inode", "ALTER TABLE documents ADD COLUMN file_inode INTEGER", false},
    {"file_device", "ALTER TABLE documents ADD COLUMN file_device INTEGER", false},
    {"indexed_at_ns", "ALTER TABLE documents ADD COLUMN indexed_at_ns INTEGER", false},
    // The front matter's `source` value (NULL without one). Comes from the
    // text: every row is read and written again by the next reindex.
    {"source", "ALTER TABLE documents ADD COLUMN source TEXT", true,
     "UPDATE documents SET content_hash = '', file_mtime_ns = NULL"},
};

constexpr const char* kForgetIndexTime = "DELETE FROM metadata WHERE key = 'last_index_time'";
constexpr const char* kForgetMatchedWalk = "DELETE FROM metadata WHERE key = 'matched_walk'";

// The rows an older schema titled by a name that begins with a date: the
// next full reindex reads their files again, which may title them by their
// text now. A row so titled since keeps its new title, which rarely begins
// with a date itself.
constexpr const char* kRetitleDatedRows =
    "UPDATE documents SET content_hash = '', file_mtime_ns = NULL "
    "WHERE title GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'";

// Whether the first row of `sql` has `expected` as its first column; any
// failure to read it counts as another value.
bool first_text_is(SqliteDb& db, const char* sql, std::string_view expected) {
  auto stmt = db.prepare(sql);
  if (!stmt.ok()) return false;
  auto row = stmt->step();
  if (!row.ok() || !*row) return false;
  auto value = stmt->text(0);
  return value.ok() && *value == expected;
}

// True only when the stored version is exactly the current one.
bool schema_version_is_current(SqliteDb& db) {
  return first_text_is(db, "SELECT value FROM metadata WHERE key = 'index_schema_version'",
                       kSchemaVersion);
}

// Unsigned decimal seconds: an optional '+', then digits only. Anything else,
// an overflow included, reads as 0.
uint64_t parse_seconds(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::filesystem::path index_db_path(const std::filesystem::path& root) {
  return metadata_path(root, MetadataFile::search_index);
}

namespace {

// How a connection writes: through the shared write-ahead log, or alone
// into a file that no other connection opens until it is complete.
enum class Writing { shared, alone };

Result<SqliteDb> open_with(const std::filesystem::path& db_path, bool create, Writing writing) {
  if (create && db_path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(db_path.parent_path(), ec);
    if (ec) return make_error(ec.message());
  }
  auto opened = SqliteDb::open(db_path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                                            SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!opened.ok()) return opened.err();
  SqliteDb db = std::move(opened).value();
  sqlite3_busy_timeout(db.get(), kIndexBusyTimeoutMs);
  // A new file gets pages of 16 KiB: a first index writes a quarter of the
  // log frames (each two write calls) that 4 KiB pages take for the same
  // bytes. It must come before the log is switched on; a file that exists
  // keeps its page size.
  (void)db.exec("PRAGMA page_size = 16384");
  // A write-ahead log: readers keep their snapshot while a writer works, so a
  // search never waits for a long indexing run. The mode is kept in the file;
  // a connection that cannot switch (another one is inside a transaction of
  // the old mode) works in that mode, and a later open switches. The index
  // can be rebuilt from the files, so commits are not synced one by one: a
  // power cut may lose the last of them, never the file's consistency.
  if (writing == Writing::alone) {
    // Nobody reads the file before it is complete and moved into place, and
    // a file cut off by a crash is thrown away: every page is written once,
    // without a log or a journal on disk, and never waited for. The journal
    // stays in memory, so that a failed document can still be rolled back.
    // The trees being filled keep their pages in memory (64 MiB for this
    // connection, which closes once the file is built) instead of writing
    // and reading them back as they grow.
    if (auto s = db.exec("PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = MEMORY;"
                         "PRAGMA synchronous = OFF; PRAGMA cache_size = -65536");
        !s.ok()) {
      return s.err();
    }
  } else {
    (void)db.exec("PRAGMA journal_mode = WAL");
    if (auto s = db.exec("PRAGMA synchronous = NORMAL"); !s.ok()) return s.err();
  }
  if (auto s = register_like_match(db); !s.ok()) return s.err();
  if (auto s = register_trigram_tokenizer(db); !s.ok()) return s.err();
  if (auto s = register_fts_snippet(db); !s.ok()) return s.err();

  if (auto s = db.exec(kSchemaBatch); !s.ok()) return s.err();
  // Lookups by path use the index of `file_path`'s UNIQUE constraint; the
  // second index on that column that earlier files have was one more tree
  // to write for every document. Dropped when the file can be written at
  // once (no waiting on another writer); else at a later open.
  sqlite3_busy_timeout(db.get(), 0);
  (void)db.exec("DROP INDEX IF EXISTS idx_docs_file_path");
  sqlite3_busy_timeout(db.get(), kIndexBusyTimeoutMs);

  bool added = false;
  bool any_added = false;
  for (const auto& upgrade : kColumnUpgrades) {
    auto result = ensure_column(db, upgrade.column, upgrade.alter_sql);
    if (!result.ok()) return result.err();
    any_added = any_added || *result;
    if (*result && upgrade.refill_sql) {
      if (auto s = db.exec(upgrade.refill_sql); !s.ok()) return s.err();
      if (auto s = note_every_document_changed(db); !s.ok()) return s.err();
    }
    added = added || (*result && upgrade.forgets_index_time);
  }
  // Rows built under an older schema lack values of the new columns, or
  // titles of its rules: the index counts as not built until a full reindex
  // refills them.
  const bool current = schema_version_is_current(db);
  if (!current) {
    if (auto s = db.exec(kRetitleDatedRows); !s.ok()) return s.err();
    if (sqlite3_changes(db.get()) > 0) {
      if (auto s = note_every_document_changed(db); !s.ok()) return s.err();
    }
  }
  if (added || !current) {
    if (auto s = db.exec(kForgetIndexTime); !s.ok()) return s.err();
  }
  // A column added writes no row and notes no change, yet leaves every row
  // to be read again: the walk the rows matched is forgotten.
  if (any_added || !current) {
    if (auto s = db.exec(kForgetMatchedWalk); !s.ok()) return s.err();
  }
  if (auto s = db.exec("CREATE INDEX IF NOT EXISTS idx_docs_activity ON documents(activity_ts);");
      !s.ok()) {
    return s.err();
  }
  // An index made before the trigram table (or before its space grams) gets
  // it, with its rows left to the pass below; its documents stay as they
  // are. Other connections opening meanwhile wait for that, longer than for
  // an ordinary write.
  sqlite3_busy_timeout(db.get(), kIndexRunBusyTimeoutMs);
  Status trigrams = ensure_trigram_table(db);
  sqlite3_busy_timeout(db.get(), kIndexBusyTimeoutMs);
  if (!trigrams.ok()) return trigrams.err();
  // Trigram rows a first index left for later (its process may have ended
  // before they were added).
  complete_trigram_rows(db, kIndexRunBusyTimeoutMs);
  return db;
}

}  // namespace

namespace {

// The files a rebuild writes beside the index (".index.db.tmp-<pid>-0",
// index_upkeep.cpp) that processes gone meanwhile left: removed when a
// process first opens the index, so that a rebuild killed half-way leaves
// nothing past the next start. A live process's file stays.
void remove_abandoned_builds_once(const std::filesystem::path& db_path) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard lock(mutex);
    if (!done.insert(db_path.string()).second) return;
  }
  remove_abandoned_temps_of(db_path);
}

}  // namespace

Result<SqliteDb> open_database(const std::filesystem::path& db_path, bool create) {
  remove_abandoned_builds_once(db_path);
  return open_with(db_path, create, Writing::shared);
}

Result<SqliteDb> open_new_database_alone(const std::filesystem::path& db_path) {
  return open_with(db_path, true, Writing::alone);
}

bool writes_through_log(SqliteDb& db) { return first_text_is(db, "PRAGMA journal_mode", "wal"); }

Result<SqliteDb> open_index(const std::filesystem::path& root) {
  return open_database(index_db_path(root));
}

Result<SqliteDb> open_existing_index(const std::filesystem::path& root) {
  return open_database(index_db_path(root), false);
}

Result<bool> ensure_column(SqliteDb& db, std::string_view column, const char* alter_sql) {
  auto stmt = db.prepare("PRAGMA table_info(documents)");
  if (!stmt.ok()) return stmt.err();
  bool found = false;
  auto status = stmt->each_row([&]() -> Status {
    auto name = stmt->text(1);
    if (!name.ok()) return name.err();
    found = found || *name == column;
    return ok_status();
  });
  if (!status.ok()) return status.err();
  if (found) return false;
  if (auto s = db.exec(alter_sql); !s.ok()) return s.err();
  return true;
}

Result<bool> has_index_time(SqliteDb& db) {
  auto stmt = db.prepare("SELECT COUNT(*) FROM metadata WHERE key = 'last_index_time'");
  if (!stmt.ok()) return stmt.err();
  auto row = stmt->step();
  if (!row.ok()) return row.err();
  if (!*row) return false;
  auto count = stmt->integer(0);
  if (!count.ok()) return count.err();
  return *count != 0;
}

std::optional<std::chrono::sys_seconds> read_last_index_time(SqliteDb& db) {
  auto stmt = db.cached("SELECT value FROM metadata WHERE key = 'last_index_time'");
  if (!stmt.ok()) return std::nullopt;
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto value = stmt->text(0);
  if (!value.ok()) return std::nullopt;
  // Only the current time is ever stored; a larger number is clamped rather
  // than overflowing the clock's range.
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t seconds = std::min(parse_seconds(*value), kMax);
  return std::chrono::sys_seconds(std::chrono::seconds(static_cast<int64_t>(seconds)));
}

Status mark_indexed(SqliteDb& db) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  static constexpr const char* kUpsert[] = {
      "INSERT OR REPLACE INTO metadata (key, value) VALUES ('index_schema_version', ?1)",
      "INSERT OR REPLACE INTO metadata (key, value) VALUES ('last_index_time', ?1)",
  };
  const std::string values[] = {kSchemaVersion, std::to_string(now < 0 ? 0 : now)};
  for (int i = 0; i < 2; ++i) {
    auto stmt = db.cached(kUpsert[i]);
    if (!stmt.ok()) return stmt.err();
    if (auto s = stmt->bind(1, values[i]); !s.ok()) return s;
    if (auto s = stmt->run(); !s.ok()) return s;
  }
  return ok_status();
}

}  // namespace penlore
