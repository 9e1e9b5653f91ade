#include "storage/index/trigram_backlog.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "storage/index/database.h"
#include "storage/index/trigram_index.h"

namespace penlore {

namespace {

// Pending rows up to this many are added by the caller at once (about as
// long as writing them with their documents took).
constexpr int64_t kRowsAddedAtOnce = 2000;
// Rows per transaction of the background pass: the write lock is held for
// some tens of milliseconds at a time.
constexpr int64_t kRowsPerChunk = 256;
// The least pause of the background pass between its transactions.
constexpr std::chrono::milliseconds kLeastPause{10};

std::atomic<bool> g_hold{false};

// The index files (device and inode) whose pending rows a thread of this
// process is adding, each with whether it was asked to stop. Never
// destroyed: such a thread may outlive main.
using FileKey = std::pair<dev_t, ino_t>;
struct Passes {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<FileKey, bool> stop;
};
Passes& passes() {
  static auto* all = new Passes;
  return *all;
}

void end_pass(const FileKey& key) {
  {
    const std::lock_guard lock(passes().mutex);
    passes().stop.erase(key);
  }
  passes().changed.notify_all();
}

// Waits `pause`; true when the pass was asked to stop meanwhile.
bool stop_asked(const FileKey& key, std::chrono::steady_clock::duration pause) {
  std::unique_lock lock(passes().mutex);
  return passes().changed.wait_for(lock, pause, [&] {
    auto found = passes().stop.find(key);
    return found != passes().stop.end() && found->second;
  });
}

// The number of rows above `after`, counted up to `cap` + 1.
Result<int64_t> rows_above(SqliteDb& db, int64_t after, int64_t cap) {
  auto stmt =
      db.cached("SELECT COUNT(*) FROM (SELECT 1 FROM search_index_content WHERE id > ?1 LIMIT ?2)");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, after); !s.ok()) return s.err();
  if (auto s = stmt->bind(2, cap + 1); !s.ok()) return s.err();
  auto row = stmt->step();
  if (!row.ok()) return row.err();
  return *row ? stmt->integer(0) : Result<int64_t>(int64_t{0});
}

// Adds the pending rows chunk by chunk on a connection of its own; stops at
// the first failure, or when the index file was deleted or replaced (a
// rebuild), leaving the rest to the next pass. After each chunk it pauses as
// long as the chunk took: a writer waiting for the lock polls it now and
// then, and would not find it free if the pass took it again at once.
void run_pass(SqliteDb& db, const FileKey& key) {
  for (;;) {
    int moved = 0;
    if (sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved) {
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    auto done = add_pending_trigram_rows(db, kRowsPerChunk);
    if (!done.ok() || *done) return;
    if (stop_asked(key, std::max<std::chrono::steady_clock::duration>(
                            std::chrono::steady_clock::now() - start, kLeastPause))) {
      return;
    }
  }
}

void start_pass(SqliteDb& db, int busy_timeout_ms) {
  const char* file = sqlite3_db_filename(db.get(), "main");
  struct stat st;
  if (!file || !*file || ::stat(file, &st) != 0) return;
  const FileKey key{st.st_dev, st.st_ino};
  {
    const std::lock_guard lock(passes().mutex);
    if (!passes().stop.emplace(key, false).second) return;
  }
  auto opened = SqliteDb::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (!opened.ok() || !register_trigram_tokenizer(*opened).ok()) {
    end_pass(key);
    return;
  }
  sqlite3_busy_timeout(opened->get(), busy_timeout_ms);
  try {
    std::thread([own = std::move(opened).value(), key]() mutable {
      try {
        run_pass(own, key);
      } catch (...) {
        // The rows stay pending for the next pass.
      }
      own = SqliteDb();
      end_pass(key);
    }).detach();
  } catch (const std::system_error&) {
    end_pass(key);
  }
}

}  // namespace

Result<std::optional<int64_t>> trigrams_pending_after(SqliteDb& db) {
  auto stmt =
      db.cached("SELECT CAST(value AS INTEGER) FROM metadata WHERE key = 'trigrams_pending_after'");
  if (!stmt.ok()) return stmt.err();
  auto row = stmt->step();
  if (!row.ok()) return row.err();
  if (!*row) return std::optional<int64_t>();
  auto after = stmt->integer(0);
  if (!after.ok()) return after.err();
  return std::optional<int64_t>(*after);
}

Status ensure_trigram_table(SqliteDb& db) {
  auto current = trigram_table_is_current(db);
  if (!current.ok()) return current.err();
  if (*current) return ok_status();
  // Another connection may be making it: look again under the write lock.
  auto txn = SqliteTransaction::begin(db);
  if (!txn.ok()) return txn.err();
  current = trigram_table_is_current(db);
  if (!current.ok()) return current.err();
  if (*current) return txn->commit();
  if (auto s = make_trigram_table(db); !s.ok()) return s;
  if (auto s = db.exec("INSERT OR REPLACE INTO metadata (key, value) "
                       "VALUES ('trigrams_pending_after', 0)");
      !s.ok()) {
    return s;
  }
  return txn->commit();
}

Status defer_trigram_rows(SqliteDb& db) {
  // Without the key every row has its trigram rows: the mark is the last row.
  return db.exec(
      "INSERT OR IGNORE INTO metadata (key, value) "
      "SELECT 'trigrams_pending_after', COALESCE(MAX(id), 0) FROM search_index_content");
}

Result<bool> add_pending_trigram_rows(SqliteDb& db, int64_t max_rows) {
  auto txn = SqliteTransaction::begin(db);
  if (!txn.ok()) return txn.err();
  auto after = trigrams_pending_after(db);
  if (!after.ok()) return after.err();
  if (!*after) {
    if (auto s = txn->commit(); !s.ok()) return s.err();
    return true;
  }
  // The last row of this chunk, when more rows than the chunk are pending.
  std::optional<int64_t> last;
  {
    auto stmt = db.cached(
        "SELECT id FROM search_index_content WHERE id > ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (!stmt.ok()) return stmt.err();
    if (auto s = stmt->bind(1, **after); !s.ok()) return s.err();
    if (auto s = stmt->bind(2, max_rows); !s.ok()) return s.err();
    auto row = stmt->step();
    if (!row.ok()) return row.err();
    if (*row) {
      auto id = stmt->integer(0);
      if (!id.ok()) return id.err();
      last = *id - 1;
    }
  }
  {
    auto stmt = db.cached(
        "INSERT INTO search_trigrams (rowid, title, content) "
        "SELECT id, c1, c2 FROM search_index_content WHERE id > ?1 AND id <= ?2");
    if (!stmt.ok()) return stmt.err();
    if (auto s = stmt->bind(1, **after); !s.ok()) return s.err();
    if (auto s = stmt->bind(2, last.value_or(INT64_MAX)); !s.ok()) return s.err();
    if (auto s = stmt->run(); !s.ok()) return s.err();
  }
  {
    auto stmt =
        db.cached(last ? "UPDATE metadata SET value = ?1 WHERE key = 'trigrams_pending_after'"
                       : "DELETE FROM metadata WHERE key = 'trigrams_pending_after'");
    if (!stmt.ok()) return stmt.err();
    if (last) {
      if (auto s = stmt->bind(1, *last); !s.ok()) return s.err();
    }
    if (auto s = stmt->run(); !s.ok()) return s.err();
  }
  if (auto s = txn->commit(); !s.ok()) return s.err();
  return !last.has_value();
}

Status add_all_pending_trigram_rows(SqliteDb& db) {
  for (;;) {
    auto done = add_pending_trigram_rows(db, kRowsPerChunk);
    if (!done.ok()) return done.err();
    if (*done) return ok_status();
  }
}

void complete_trigram_rows(SqliteDb& db, int busy_timeout_ms) {
  if (g_hold.load(std::memory_order_relaxed) || db.in_transaction()) return;
  auto after = trigrams_pending_after(db);
  if (!after.ok() || !*after) return;
  auto pending = rows_above(db, **after, kRowsAddedAtOnce);
  if (!pending.ok()) return;
  if (*pending <= kRowsAddedAtOnce) {
    (void)add_all_pending_trigram_rows(db);
  } else if (writes_through_log(db)) {
    // A file written by one connection alone gets its pass once it is the
    // index.
    start_pass(db, busy_timeout_ms);
  }
}

std::optional<std::string> usable_trigram_match(SqliteDb& db, std::string_view body) {
  auto match = trigram_match(body);
  if (!match) return std::nullopt;
  auto after = trigrams_pending_after(db);
  if (!after.ok() || *after) return std::nullopt;
  return match;
}

void stop_trigram_pass(const std::filesystem::path& db_file) {
  struct stat st;
  if (::stat(db_file.c_str(), &st) != 0) return;
  const FileKey key{st.st_dev, st.st_ino};
  std::unique_lock lock(passes().mutex);
  auto found = passes().stop.find(key);
  if (found == passes().stop.end()) return;
  found->second = true;
  passes().changed.notify_all();
  passes().changed.wait(lock, [&] { return !passes().stop.count(key); });
}

void hold_trigram_completion(bool hold) { g_hold.store(hold, std::memory_order_relaxed); }

}  // namespace penlore
