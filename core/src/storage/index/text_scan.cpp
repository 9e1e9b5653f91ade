#include "storage/index/text_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/index/database.h"
#include "storage/index/like_match.h"
#include "utils/ordered_parallel.h"

namespace penlore {

namespace {

std::atomic<void (*)()> g_text_scan_hook{nullptr};

// Fewer texts than this are scanned on the calling connection alone: a
// thread's connection costs more than it saves.
constexpr int64_t kRowsPerThread = 512;

struct RowRange {
  int64_t first = 0;
  int64_t last = -1;  // inclusive; empty when below `first`
};

// Whether the row `stmt` stands on (id, title, text) matches; adds it.
// Titles and texts are read as stored: no NULL and no conversion in a
// content store that only the index writes fill.
void add_when_matched(const SqliteStatement& stmt, const LikePattern& pattern,
                      RowidSet& matched) {
  auto title = stmt.text(1);
  auto text = stmt.text(2);
  if (!(title.ok() && pattern.matches(*title)) && !(text.ok() && pattern.matches(*text))) return;
  auto id = stmt.integer(0);
  if (id.ok()) matched.insert(*id);
}

// The matching rows of `range`, read through `db`.
Result<RowidSet> scan_range(SqliteDb& db, const LikePattern& pattern, RowRange range) {
  auto stmt =
      db.prepare("SELECT id, c1, c2 FROM search_index_content WHERE id BETWEEN ?1 AND ?2");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, range.first); !s.ok()) return s.err();
  if (auto s = stmt->bind(2, range.last); !s.ok()) return s.err();
  RowidSet matched;
  auto status = stmt->each_row([&]() -> Status {
    add_when_matched(*stmt, pattern, matched);
    return ok_status();
  });
  if (!status.ok()) return status.err();
  return matched;
}

// The matching rows among `rows`, each looked up by its id through `db`; a
// row that is gone does not match.
Result<RowidSet> scan_rows(SqliteDb& db, const LikePattern& pattern,
                           std::span<const int64_t> rows) {
  auto stmt = db.prepare("SELECT id, c1, c2 FROM search_index_content WHERE id = ?1");
  if (!stmt.ok()) return stmt.err();
  RowidSet matched;
  for (const int64_t rowid : rows) {
    if (auto s = stmt->reset(); !s.ok()) return s.err();
    if (auto s = stmt->bind(1, rowid); !s.ok()) return s.err();
    auto row = stmt->step();
    if (!row.ok()) return row.err();
    if (*row) add_when_matched(*stmt, pattern, matched);
  }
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

void set_text_scan_hook(void (*hook)()) { g_text_scan_hook.store(hook, std::memory_order_relaxed); }

Result<RowidSet> scan_stored_texts(SqliteDb& db, const LikePattern& pattern,
                                   const std::vector<int64_t>* only) {
  if (auto hook = g_text_scan_hook.load(std::memory_order_relaxed)) hook();
  RowRange range;
  if (only) {
    range = RowRange{0, static_cast<int64_t>(only->size()) - 1};
  } else {
    auto all = row_range(db);
    if (!all.ok()) return all.err();
    range = *all;
  }
  // A part of the rows: the whole range, or the positions in `only`.
  auto scan_part = [&](SqliteDb& on, RowRange part) {
    if (!only) return scan_range(on, pattern, part);
    if (part.last < part.first) return Result<RowidSet>(RowidSet());
    return scan_rows(on, pattern,
                     std::span<const int64_t>(*only).subspan(
                         static_cast<size_t>(part.first),
                         static_cast<size_t>(part.last - part.first + 1)));
  };
  const int64_t rows = range.last - range.first + 1;
  const char* file = sqlite3_db_filename(db.get(), "main");
  const size_t threads =
      rows < 2 * kRowsPerThread || !file || !*file
          ? 1
          : std::min<size_t>(worker_threads(), static_cast<size_t>(rows / kRowsPerThread));
  if (threads == 1) return scan_part(db, range);

  const std::string path = file;
  const int64_t step = (rows + static_cast<int64_t>(threads) - 1) / static_cast<int64_t>(threads);
  RowidSet matched;
  std::optional<Error> failure;
  for_each_ordered(
      threads, threads, threads,
      [&](size_t i) -> Result<RowidSet> {
        const int64_t first = range.first + static_cast<int64_t>(i) * step;
        const RowRange part{first, std::min(range.last, first + step - 1)};
        auto own = SqliteDb::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (!own.ok()) return own.err();
        sqlite3_busy_timeout(own->get(), kIndexBusyTimeoutMs);
        return scan_part(*own, part);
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
