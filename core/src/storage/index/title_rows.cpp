#include "storage/index/title_rows.h"

#include <sys/stat.h>

#include <atomic>

#include "storage/index/database.h"
#include "storage/index/index_writes.h"

namespace penlore {

namespace {

std::atomic<void (*)()> g_read_hook{nullptr};

}  // namespace

void set_title_rows_read_hook(void (*hook)()) { g_read_hook.store(hook, std::memory_order_relaxed); }

Result<TitleRows> read_title_rows(SqliteDb& db) {
  if (auto hook = g_read_hook.load(std::memory_order_relaxed)) hook();
  auto stmt = db.prepare(
      "SELECT file_path, title, content_hash, activity_at, activity_ts, file_mtime_ms, file_size, "
      "file_mtime_ns, file_ctime_ns, file_inode, file_device, indexed_at_ns FROM documents");
  if (!stmt) return stmt.err();
  TitleRows rows;
  Status read = stmt->each_row([&]() -> Status {
    auto path = stmt->text(0);
    auto title = stmt->text(1);
    StoredStamp stamp;
    // A row that cannot be read is left out: its file is read instead.
    if (!path || !title || !read_stored(*stmt, 2, stamp)) return ok_status();
    rows.try_emplace(std::string(*path),
                     TitleRow{std::string(*title), std::string(stamp.activity_at),
                              stamp.activity_ts, stamp.identity, stamp.indexed_ns});
    return ok_status();
  });
  if (!read) return read.err();
  return rows;
}

std::shared_ptr<const TitleRows> TitleRowCache::current(const std::filesystem::path& root) {
  const std::lock_guard lock(mutex_);
  struct stat st;
  if (::stat(index_db_path(root).c_str(), &st) != 0) {
    db_.reset();
    rows_.reset();
    return nullptr;
  }
  // Another data directory, or another file at the index's path: its own
  // connection and rows.
  if (!db_ || root != root_ || st.st_dev != device_ || st.st_ino != inode_) {
    db_.reset();
    rows_.reset();
    auto opened = open_existing_index(root);
    if (!opened.ok()) return nullptr;
    db_.emplace(std::move(opened).value());
    root_ = root;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  const auto version = data_version(*db_);
  if (rows_ && version && version == version_) return rows_;
  auto built = has_index_time(*db_);
  if (!built.ok() || !*built) {
    rows_.reset();
    return nullptr;
  }
  // Read inside one transaction, so that the version noted is the one of the
  // rows read.
  if (!db_->exec("BEGIN").ok()) return nullptr;
  auto rows = read_title_rows(*db_);
  const auto read_version = data_version(*db_);
  (void)db_->exec("COMMIT");
  if (!rows.ok() || !read_version) {
    rows_.reset();
    return nullptr;
  }
  rows_ = std::make_shared<const TitleRows>(std::move(rows).value());
  version_ = read_version;
  return rows_;
}

bool title_row_current(const TitleRow& row, const FileIdentity& current) {
  StoredStamp stamp;
  stamp.identity = row.identity;
  stamp.indexed_ns = row.indexed_ns;
  return unchanged_on_disk(stamp, current);
}

}  // namespace penlore
