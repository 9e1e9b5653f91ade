#include "storage/index/title_rows.h"

#include "storage/index/index_writes.h"

namespace penlore {

Result<TitleRows> read_title_rows(SqliteDb& db) {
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

Result<TitleRows> read_title_rows_where(
    SqliteDb& db, const std::function<bool(std::string_view, std::string_view)>& keep) {
  auto stmt = db.prepare("SELECT file_path, title, activity_at, activity_ts FROM documents");
  if (!stmt) return stmt.err();
  TitleRows rows;
  Status read = stmt->each_row([&]() -> Status {
    auto path = stmt->text(0);
    auto title = stmt->text(1);
    auto activity_at = stmt->text(2);
    auto activity_ts = stmt->integer(3);
    if (!path || !title || !activity_at || !activity_ts || !keep(*path, *title)) {
      return ok_status();
    }
    rows.try_emplace(std::string(*path), TitleRow{std::string(*title), std::string(*activity_at),
                                                  *activity_ts, std::nullopt, 0});
    return ok_status();
  });
  if (!read) return read.err();
  return rows;
}

bool title_row_current(const TitleRow& row, const FileIdentity& current) {
  StoredStamp stamp;
  stamp.identity = row.identity;
  stamp.indexed_ns = row.indexed_ns;
  return unchanged_on_disk(stamp, current);
}

}  // namespace penlore
