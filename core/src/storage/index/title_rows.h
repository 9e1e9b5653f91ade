// The titles and activity times of the indexed documents, for the quick
// search by file name or first heading: it takes a file's title from its row
// instead of reading the file, as long as the row is still the file's.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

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

// Whether the file whose metadata is `current` is still the one the row was
// written from (unchanged_on_disk).
bool title_row_current(const TitleRow& row, const FileIdentity& current);

// Every document row of one data directory's index kept in memory between
// quick searches, with the connection that read them. Once the index
// changed (another connection committed) only the rows its change notes
// name are read again; every row is read anew when the notes cannot tell
// (too many, or a rebuild put a new file in its place). Typing in the
// search box reads nothing. One thread at a time: the caller holds its own
// lock around a refresh and its use of the rows.
class TitleRowCache {
 public:
  struct Refreshed {
    // The rows now, valid until the next refresh.
    const TitleRows* rows = nullptr;
    // Moves on each time every row was read anew: a row kept from before
    // may be gone then. While it stands still, only the rows of `changed`
    // were replaced, added or removed by this refresh.
    uint64_t generation = 0;
    std::vector<std::string> changed;
  };
  // The rows the index of `root` holds now; none when it has none to give
  // (no index file, not built, unreadable).
  std::optional<Refreshed> refresh(const std::filesystem::path& root);

 private:
  void forget();

  std::filesystem::path root_;
  std::optional<SqliteDb> db_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::optional<int64_t> version_;
  // The last change note taken in.
  int64_t seq_ = 0;
  uint64_t generation_ = 0;
  std::optional<TitleRows> rows_;
};

// Tests: `hook` is called each time every row is read (read_title_rows);
// null for none.
void set_title_rows_read_hook(void (*hook)());

}  // namespace penlore
