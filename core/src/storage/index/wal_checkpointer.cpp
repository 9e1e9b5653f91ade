#include "storage/index/wal_checkpointer.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace penlore {

namespace {

// How often the log is looked at: a commit of the writer adds a few
// megabytes at most in that time.
constexpr std::chrono::milliseconds kInterval{20};

// The writer's automatic checkpoint size in pages, none when unreadable.
std::optional<int> autocheckpoint_pages(SqliteDb& db) {
  auto stmt = db.prepare("PRAGMA wal_autocheckpoint");
  if (!stmt.ok()) return std::nullopt;
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto pages = stmt->integer(0);
  if (!pages.ok()) return std::nullopt;
  return static_cast<int>(*pages);
}

}  // namespace

WalCheckpointer::WalCheckpointer(SqliteDb& writer) : writer_(writer) {
  const char* file = sqlite3_db_filename(writer_.get(), "main");
  if (!file || !*file) return;
  auto opened = SqliteDb::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (!opened.ok()) return;
  own_ = std::move(opened).value();
  // A connection checkpoints only once it has read the database (which
  // opens its log).
  if (!own_.exec("SELECT 1 FROM sqlite_master LIMIT 1").ok()) return;
  writer_pages_ = autocheckpoint_pages(writer_);
  if (!writer_pages_) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    writer_pages_.reset();
    return;
  }
  sqlite3_wal_autocheckpoint(writer_.get(), 0);
}

WalCheckpointer::~WalCheckpointer() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // The writer seldom finds the whole log copied when it begins its next
  // commit, so the log grew instead of starting over. Once more, and the
  // log emptied when no one else is using it (no waiting when someone is).
  (void)sqlite3_wal_checkpoint_v2(own_.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_wal_autocheckpoint(writer_.get(), *writer_pages_);
}

void WalCheckpointer::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    // Passive: copies what no reader still needs, never waits for a lock.
    (void)sqlite3_wal_checkpoint_v2(own_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                    nullptr);
    lock.lock();
    wake_.wait_for(lock, kInterval, [this] { return stop_; });
  }
}

}  // namespace penlore
