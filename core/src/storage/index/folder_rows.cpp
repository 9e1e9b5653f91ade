/*
 * Turns a folder name into a path range and reads the matching `documents` rows through statements
 * that `db.cached` supplies. The folder queries share one WHERE clause, so ?1 and ?2 must be bound
 * to the range before the first step, and a limit after them as ?3. Rows with activity times go
 * through one reader that hands them to a callback. When collecting rows fails, those gathered so
 * far are dropped and the error is returned.
 */
#include "storage/index/folder_rows.h"

#include <atomic>

#include "storage/index/document_fields.h"

namespace penlore {

namespace {

// Relaxed order is enough because only the pointer itself is shared, with no other data published
// through it.
std::atomic<void (*)(std::string_view)> g_rows_hook{nullptr};

// The pointer is loaded once, so the null test and the call see the same hook even if another
// thread swaps it between them.
void note_folder_read(std::string_view folder) {
  if (auto hook = g_rows_hook.load(std::memory_order_relaxed)) hook(folder);
}

// For "notes" the range takes "notes/a.md" but not "notes-old/a.md". It stays a macro because
// adjacent string literals are joined at compile time.
#define PENLORE_FOLDER_ROWS " FROM documents WHERE file_path >= ?1 AND file_path < ?2"

Result<SqliteStatement> folder_statement(SqliteDb& db, const char* sql, std::string_view folder) {
  auto stmt = db.cached(sql);
  if (!stmt.ok()) return stmt.err();
  // Without a type, ?3 is left for the limit of `newest_folder_rows`.
  if (auto s = bind_folder_filter(*stmt, folder_range(folder), std::nullopt); !s.ok()) {
    return s.err();
  }
  return stmt;
}

// Calls `visit(path, activity_at, activity_ts)` for each row of `stmt`.
Status each_activity_row(
    SqliteStatement& stmt,
    const std::function<void(std::string_view, std::string_view, int64_t)>& visit) {
  return stmt.each_row([&]() -> Status {
    auto path = stmt.text(0);
    if (!path.ok()) return path.err();
    auto activity_at = stmt.text(1);
    if (!activity_at.ok()) return activity_at.err();
    auto activity_ts = stmt.integer(2);
    if (!activity_ts.ok()) return activity_ts.err();
    // The text is lent for this call, so a `visit` that keeps it must copy it.
    visit(*path, *activity_at, *activity_ts);
    return ok_status();
  });
}

}  // namespace

Result<uint64_t> count_folder_rows(SqliteDb& db, std::string_view folder) {
  auto stmt = folder_statement(db, "SELECT COUNT(*)" PENLORE_FOLDER_ROWS, folder);
  if (!stmt.ok()) return stmt.err();
  auto row = stmt->step();
  if (!row.ok()) return row.err();
  // COUNT(*) gives one row even for an empty folder, so this is only a guard.
  if (!*row) return uint64_t{0};
  auto count = stmt->integer(0);
  if (!count.ok()) return count.err();
  return static_cast<uint64_t>(*count);
}

void set_folder_rows_hook(void (*hook)(std::string_view folder)) {
  g_rows_hook.store(hook, std::memory_order_relaxed);
}

Result<std::vector<ActivityRow>> newest_folder_rows(SqliteDb& db, std::string_view folder,
                                                    uint64_t limit) {
  note_folder_read(folder);
  // The path breaks ties, so equal times at the limit always cut the same rows.
  auto stmt = folder_statement(db,
                               "SELECT file_path, activity_at, activity_ts" PENLORE_FOLDER_ROWS
                               " ORDER BY activity_ts DESC, file_path ASC LIMIT ?3",
                               folder);
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind_count(3, limit); !s.ok()) return s.err();
  std::vector<ActivityRow> rows;
  Status read =
      each_activity_row(*stmt, [&](std::string_view path, std::string_view at, int64_t ts) {
        rows.push_back(ActivityRow{std::string(path), std::string(at), ts});
      });
  if (!read.ok()) return read.err();
  return rows;
}

Status each_folder_row(
    SqliteDb& db, std::string_view folder,
    const std::function<void(std::string_view, std::string_view, int64_t)>& visit) {
  note_folder_read(folder);
  auto stmt = folder_statement(
      db, "SELECT file_path, activity_at, activity_ts" PENLORE_FOLDER_ROWS " ORDER BY file_path",
      folder);
  if (!stmt.ok()) return stmt.err();
  return each_activity_row(*stmt, visit);
}

#undef PENLORE_FOLDER_ROWS

Result<std::unordered_map<std::string, uint64_t>> document_sizes(SqliteDb& db) {
  auto stmt = db.cached("SELECT file_path, file_size FROM documents");
  if (!stmt.ok()) return stmt.err();
  std::unordered_map<std::string, uint64_t> sizes;
  Status read = stmt->each_row([&]() -> Status {
    auto path = stmt->text(0);
    if (!path.ok()) return path.err();
    auto size = stmt->integer(1);
    if (!size.ok()) return size.err();
    sizes.emplace(std::string(*path), static_cast<uint64_t>(*size));
    return ok_status();
  });
  if (!read.ok()) return read.err();
  return sizes;
}

}  // namespace penlore
