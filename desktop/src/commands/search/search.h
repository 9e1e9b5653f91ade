// The search commands: full-text search and recent conversations over the
// index, the quick search by file name or first heading that walks the data
// directory itself, and the index rebuild.
//
// Each body runs on a worker-pool thread, reads the data directory and
// writes only the index. Their rows answer an unexpected failure (a missing
// home folder, a date out of the calendar's range) as "Internal error: " and
// its message, after the crash log has recorded it (lib/command_table.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/index/database_queries.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

// One hit. `activity_ms` (the file's activity time) orders results and is
// not written to JSON.
struct SearchResult {
  std::string source_type;
  std::string title;
  std::string file_path;
  std::string snippet;
  std::string date;
  int64_t activity_ms = 0;
};
void to_json(Json& j, const SearchResult& r);

inline constexpr uint64_t kDefaultSearchLimit = 20;
inline constexpr uint64_t kDefaultRecentLimit = 20;
inline constexpr uint32_t kDefaultRecentDays = 30;
inline constexpr uint64_t kDefaultQuickSearchLimit = 10;

// Index rows as results, dated by each file's current activity time and
// sorted newest first; equal times keep the index order. A file whose
// metadata is the one its row was written with is dated by the row and not
// read; a changed one by its head (64 KiB), a vanished one at the epoch.
std::vector<SearchResult> rows_to_search_results(const std::filesystem::path& root,
                                                 const std::vector<SearchHit>& rows);

Result<std::vector<SearchResult>> search_all(const std::filesystem::path& root,
                                             const std::string& query,
                                             const std::optional<std::string>& type_filter,
                                             const std::optional<uint64_t>& limit);
Result<std::vector<SearchResult>> recent_conversations(const std::filesystem::path& root,
                                                       const std::optional<uint64_t>& limit,
                                                       const std::optional<uint32_t>& days);
Result<std::vector<SearchResult>> fuzzy_search_files(const std::filesystem::path& root,
                                                     const std::string& query,
                                                     const std::optional<uint64_t>& limit);
Result<uint32_t> reindex(const std::filesystem::path& root);

// Newest activity first; equal times keep their order.
void sort_newest_first(std::vector<SearchResult>& results);

}  // namespace penlore
