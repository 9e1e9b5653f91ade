#include "storage/index/text_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/index/database.h"
#include "storage/index/like_match.h"
#include "utils/ordered_parallel.h"

namespace penlore {

namespace {

std::atomic<void (*)()> g_scan_hook{nullptr};

// Fewer texts than this are scanned on the calling connection alone: a
// thread's connection costs more than it saves.
constexpr int64_t kRowsPerThread = 512;

struct RowRange {
  int64_t first = 0;
  int64_t last = -1;  // inclusive; empty when below `first`
};

// The matching rows of `range`, read through `db`.
Result<RowidSet> scan_range(SqliteDb& db, const LikePattern& pattern, RowRange range) {
  auto stmt = db.prepare("SELECT id, c2 FROM search_index_content WHERE id BETWEEN ?1 AND ?2");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, range.first); !s.ok()) return s.err();
  if (auto s = stmt->bind(2, range.last); !s.ok()) return s.err();
  RowidSet matched;
  auto status = stmt->each_row([&]() -> Status {
    // Texts are read as stored: no NULL and no conversion in a content store
    // that only the index writes fill.
    auto text = stmt->text(1);
    if (!text.ok()) return ok_status();
    if (!pattern.matches(*text)) return ok_status();
    auto id = stmt->integer(0);
    if (id.ok()) matched.insert(*id);
    return ok_status();
  });
  if (!status.ok()) return status.err();
  return matched;
}

Result<RowRange> row_range(SqliteDb& db) {
  auto stmt = db.prepare("SELECT MIN(id), MAX(id) FROM search_index_content");
  if (!stmt.ok()) return stmt.err();
  auto row = stmt->step();
  if (!row.ok()) return row.err();
  RowRange range;
  auto first = stmt->integer(0);
  auto last = stmt->integer(1);
  if (*row && first.ok() && last.ok()) range = RowRange{*first, *last};
  return range;
}

}  // namespace

void set_text_scan_hook(void (*hook)()) { g_scan_hook.store(hook, std::memory_order_relaxed); }

Result<RowidSet> scan_stored_texts(SqliteDb& db, const LikePattern& pattern) {
  if (auto hook = g_scan_hook.load(std::memory_order_relaxed)) hook();
  auto range = row_range(db);
  if (!range.ok()) return range.err();
  const int64_t rows = range->last - range->first + 1;
  const char* file = sqlite3_db_filename(db.get(), "main");
  const size_t threads =
      rows < 2 * kRowsPerThread || !file || !*file
          ? 1
          : std::min<size_t>(worker_threads(), static_cast<size_t>(rows / kRowsPerThread));
  if (threads == 1) return scan_range(db, pattern, *range);

  const std::string path = file;
  const int64_t step = (rows + static_cast<int64_t>(threads) - 1) / static_cast<int64_t>(threads);
  RowidSet matched;
  std::optional<Error> failure;
  for_each_ordered(
      threads, threads, threads,
      [&](size_t i) -> Result<RowidSet> {
        const int64_t first = range->first + static_cast<int64_t>(i) * step;
        const RowRange part{first, std::min(range->last, first + step - 1)};
        auto own = SqliteDb::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (!own.ok()) return own.err();
        sqlite3_busy_timeout(own->get(), kIndexBusyTimeoutMs);
        return scan_range(*own, pattern, part);
      },
      [&](size_t, Result<RowidSet>&& part) {
        if (!part.ok()) {
          failure = part.err();
          return false;
        }
        if (matched.empty()) {
          matched = std::move(part).value();
        } else {
          matched.merge(part.value());
        }
        return true;
      });
  if (failure) return *failure;
  return matched;
}

}  // namespace penlore
