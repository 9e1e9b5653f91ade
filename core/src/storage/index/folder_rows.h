// What the index says of the documents of one folder without their files:
// how many there are, the newest ones, all of them by path with their
// activity time, and the size of every document. For answers that would
// otherwise walk the folders and read every file (the dashboard), once the
// index holds every change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// One document row: its path (repository-relative) and activity time.
struct ActivityRow {
  std::string file_path;
  std::string activity_at;
  int64_t activity_ts = 0;
};

// The documents below `folder` (leading and trailing '/' ignored).
Result<uint64_t> count_folder_rows(SqliteDb& db, std::string_view folder);

// The `limit` newest documents below `folder`: by activity time, newest
// first, then by path.
Result<std::vector<ActivityRow>> newest_folder_rows(SqliteDb& db, std::string_view folder,
                                                    uint64_t limit);

// Calls `visit(path, activity_at, activity_ts)` for every document below
// `folder`, by path.
Status each_folder_row(
    SqliteDb& db, std::string_view folder,
    const std::function<void(std::string_view, std::string_view, int64_t)>& visit);

// Tests: `hook` is called with the folder each time `newest_folder_rows` or
// `each_folder_row` reads a folder's rows; null for none.
void set_folder_rows_hook(void (*hook)(std::string_view folder));

// The size the file of every document had when its row was written, by path.
Result<std::unordered_map<std::string, uint64_t>> document_sizes(SqliteDb& db);

}  // namespace penlore
