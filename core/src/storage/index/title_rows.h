// The titles and activity times of the indexed documents, for the quick
// search by file name or first heading: it takes a file's title from its row
// instead of reading the file, as long as the row is still the file's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>

#include "storage/index/document_fields.h"
#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

struct TitleRow {
  std::string title;
  std::string activity_at;
  int64_t activity_ts = 0;
  // The file's metadata when the row was written, and the moment it was
  // written (none: unknown, the file must be read).
  std::optional<FileIdentity> identity;
  int64_t indexed_ns = 0;
};

// Found by a path's text without making a string of it.
struct TitlePathHash {
  using is_transparent = void;
  size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};
using TitleRows = std::unordered_map<std::string, TitleRow, TitlePathHash, std::equal_to<>>;

// Every document row, by repository-relative path.
Result<TitleRows> read_title_rows(SqliteDb& db);

// The rows for which `keep(file_path, title)` holds, by repository-relative
// path; their metadata is left out. A scan of the whole table that makes no
// text of a row it does not keep.
Result<TitleRows> read_title_rows_where(
    SqliteDb& db, const std::function<bool(std::string_view, std::string_view)>& keep);

// Whether the file whose metadata is `current` is still the one the row was
// written from (unchanged_on_disk).
bool title_row_current(const TitleRow& row, const FileIdentity& current);

}  // namespace penlore
