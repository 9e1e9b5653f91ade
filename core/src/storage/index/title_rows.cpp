/*
 * Keeps the indexed documents' titles and times in memory and brings them up to date at the lowest
 * cost it can. A refresh first checks that the index file is still the one its connection opened,
 * then compares data versions, and only on a difference reads inside a snapshot: single rows named
 * by change notes, or the whole table. Connection, version, last note and rows describe one state
 * of one file, so they are replaced or dropped together.
 */
#include "storage/index/title_rows.h"

#include <sys/stat.h>

#include <atomic>
#include <utility>

#include "storage/index/database.h"
#include "storage/index/index_writes.h"

namespace penlore {

namespace {

std::atomic<void (*)()> g_read_hook{nullptr};

}  // namespace

void set_title_rows_read_hook(void (*hook)()) { g_read_hook.store(hook, std::memory_order_relaxed); }

namespace {

#define PENLORE_TITLE_COLUMNS                                                             \
  "SELECT file_path, title, content_hash, activity_at, activity_ts, file_mtime_ms, "      \
  "file_size, file_mtime_ns, file_ctime_ns, file_inode, file_device, indexed_at_ns FROM " \
  "documents"

// The row the statement is on (PENLORE_TITLE_COLUMNS); false when it cannot
// be read: its file is read instead.
bool title_row_of(const SqliteStatement& stmt, std::string_view& path, TitleRow& row) {
  // These views point into the statement's current row and last only until it steps or resets, so
  // the title is copied into `row`, while `path` stays a view the caller must use before moving
  // on.
  auto file_path = stmt.text(0);
  auto title = stmt.text(1);
  StoredStamp stamp;
  if (!file_path || !title || !read_stored(stmt, 2, stamp)) return false;
  path = *file_path;
  row = TitleRow{std::string(*title), std::string(stamp.activity_at), stamp.activity_ts,
                 stamp.identity, stamp.indexed_ns};
  return true;
}

// Change notes taken one by one up to this many; more, and every row is
// read again.
constexpr size_t kMostChangedRows = 2048;

}  // namespace

Result<TitleRows> read_title_rows(SqliteDb& db) {
  if (auto hook = g_read_hook.load(std::memory_order_relaxed)) hook();
  auto stmt = db.prepare(PENLORE_TITLE_COLUMNS);
  if (!stmt) return stmt.err();
  TitleRows rows;
  Status read = stmt->each_row([&]() -> Status {
    std::string_view path;
    TitleRow row;
    if (title_row_of(*stmt, path, row)) rows.try_emplace(std::string(path), std::move(row));
    return ok_status();
  });
  if (!read) return read.err();
  return rows;
}

// `generation_` is left alone, so the full read that must follow gives a number no earlier caller
// has seen.
void TitleRowCache::forget() {
  rows_.reset();
  version_.reset();
  seq_ = 0;
}

std::optional<TitleRowCache::Refreshed> TitleRowCache::refresh(const std::filesystem::path& root) {
  struct stat st;
  if (::stat(index_db_path(root).c_str(), &st) != 0) {
    db_.reset();
    forget();
    return std::nullopt;
  }
  // Another data directory, or another file at the index's path: its own
  // connection and rows.
  if (!db_ || root != root_ || st.st_dev != device_ || st.st_ino != inode_) {
    db_.reset();
    forget();
    auto opened = open_existing_index(root);
    // `db_` is empty here, so the next refresh tries to open the index again.
    if (!opened.ok()) return std::nullopt;
    db_.emplace(std::move(opened).value());
    root_ = root;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  Refreshed out;
  const auto version = data_version(*db_);
  if (rows_ && version && version == version_) {
    out.rows = &*rows_;
    out.generation = generation_;
    return out;
  }
  // Read inside one transaction, so that the version and the last note
  // taken are those of the rows read.
  auto snapshot = SqliteReadSnapshot::begin(*db_);
  // The old rows and version stay, so the next refresh compares again and retries.
  if (!snapshot.ok()) return std::nullopt;
  auto built = has_index_time(*db_);
  if (!built.ok() || !*built) {
    forget();
    return std::nullopt;
  }
  auto changes = document_changes_since(*db_, seq_, kMostChangedRows);
  // Asked again because a commit may land between the first check and the snapshot: with 7 before
  // and 8 now, storing 7 would make the next refresh repeat this work for nothing.
  const auto read_version = data_version(*db_);
  if (!changes.ok() || !read_version) {
    forget();
    return std::nullopt;
  }
  if (rows_ && !changes->every) {
    auto one = db_->cached(PENLORE_TITLE_COLUMNS " WHERE file_path = ?1");
    if (!one.ok()) {
      forget();
      return std::nullopt;
    }
    for (std::string& path : changes->paths) {
      if (!one->bind(1, path).ok()) continue;
      auto found = one->step();
      std::string_view read_path;
      TitleRow row;
      if (found.ok() && *found && title_row_of(*one, read_path, row)) {
        rows_->insert_or_assign(path, std::move(row));
      } else {
        // A deleted document and an unreadable row end alike: no entry, but the path is still
        // reported in `changed`.
        rows_->erase(path);
      }
      (void)one->reset();
      out.changed.push_back(std::move(path));
    }
  } else {
    auto rows = read_title_rows(*db_);
    if (!rows.ok()) {
      forget();
      return std::nullopt;
    }
    rows_ = std::move(rows).value();
    ++generation_;
  }
  // Moved on only after the rows are taken in; an earlier failure returns without skipping notes.
  seq_ = changes->last_seq;
  version_ = read_version;
  out.rows = &*rows_;
  out.generation = generation_;
  return out;
}

#undef PENLORE_TITLE_COLUMNS

bool title_row_current(const TitleRow& row, const FileIdentity& current) {
  // Only the identity and index time are filled in; the other stamp fields keep their defaults.
  StoredStamp stamp;
  stamp.identity = row.identity;
  stamp.indexed_ns = row.indexed_ns;
  return unchanged_on_disk(stamp, current);
}

}  // namespace penlore
