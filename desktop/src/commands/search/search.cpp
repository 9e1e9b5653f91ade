/*
 * Turns index hits into dated, newest-first results and binds the search functions to the command
 * table. Full-text and recent queries go to the index, and their rows then pass through
 * `rows_to_search_results`, which checks each hit's file on disk and replaces the index's order
 * with activity time. The quick search hands its query to `quick_search` and returns what comes
 * back as it is. An error from an index query is returned before any hit's file is looked at.
 */
#include "commands/search/search.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "commands/command_rows.h"
#include "commands/files/repo_files.h"
#include "commands/files/tree_walk.h"
#include "commands/search/quick_search.h"
#include "commands/search/search_activity.h"
#include "lib/json.h"
#include "storage/files/document_time.h"
#include "storage/files/files.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_upkeep.h"
#include "utils/datetime.h"
#include "utils/folder_walk.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {

void sort_newest_first(std::vector<SearchResult>& results) {
  std::stable_sort(results.begin(), results.end(),
                   [](const SearchResult& a, const SearchResult& b) {
                     // Strictly greater, because the sort needs equal times to compare as neither
                     // before the other. Times 300, 500, 300 come out as 500, then the first 300,
                     // then the second.
                     return a.activity_ms > b.activity_ms;
                   });
}

void to_json(Json& j, const SearchResult& r) {
  j = Json::object();
  j["source_type"] = r.source_type;
  j["title"] = r.title;
  j["file_path"] = r.file_path;
  j["snippet"] = r.snippet;
  j["date"] = r.date;
}

std::vector<SearchResult> rows_to_search_results(const fs::path& root,
                                                 const std::vector<SearchHit>& rows) {
  std::vector<SearchResult> results;
  results.reserve(rows.size());
  for (const SearchHit& row : rows) {
    // The empty date and the 0 are placeholders: each branch below sets both from the same time,
    // so the date shown and the sort key agree.
    SearchResult result{row.source_type, row.title, row.file_path, row.snippet, "", 0};
    const fs::path file = root / row.file_path;
    struct stat info;
    // `stat` follows links, so a linked file is dated by its target. A failure of another kind,
    // such as a folder that may not be entered, takes this branch too, and the hit stays in the
    // list.
    if (::stat(file.c_str(), &info) != 0) {
      // Gone since it was indexed: dated at the epoch, after every dated hit.
      ActivityTime time = document_time("", TimePoint{});
      result.date = std::move(time.activity_at);
      result.activity_ms = time.activity_ts;
    } else if (const FileStamp stamp = file_stamp(info); row.identity && stamp.identity == row.identity) {
      // The file its row was written from: the row's instant is its time
      // (its text is `created_at` in a recent conversation's row).
      result.date = timestamp_text(TimePoint(std::chrono::milliseconds(row.activity_ts)));
      // This and the line before use the row's instant alone, so the file is not opened. A row
      // without an identity never gets here and is dated from the file's head.
      result.activity_ms = row.activity_ts;
    } else {
      // Changed since: its time is in its front matter, within its head.
      ActivityTime time = document_time(read_file_head(root, file), stamp.mtime);
      result.date = std::move(time.activity_at);
      result.activity_ms = time.activity_ts;
    }
    results.push_back(std::move(result));
  }
  // The limit went into the index query earlier, so this only reorders the rows that came back. A
  // newer file the query left out does not appear.
  sort_newest_first(results);
  return results;
}

Result<std::vector<SearchResult>> search_all(const fs::path& root, const std::string& query,
                                             const std::optional<std::string>& type_filter,
                                             const std::optional<uint64_t>& limit) {
  // Held until the function returns, so the file checks after the query, and an early error
  // return, count as part of the search.
  const SearchUnderWay searching;
  auto rows = search_documents(root, query, type_filter.value_or("all"),
                               limit.value_or(kDefaultSearchLimit));
  if (!rows) return rows.err();
  return rows_to_search_results(root, *rows);
}

Result<std::vector<SearchResult>> recent_conversations(const fs::path& root,
                                                       const std::optional<uint64_t>& limit,
                                                       const std::optional<uint32_t>& days) {
  // No `SearchUnderWay` is held here, so `wait_until_no_search` does not wait for this query.
  auto rows = query_recent_conversations(root, limit.value_or(kDefaultRecentLimit),
                                         days.value_or(kDefaultRecentDays));
  if (!rows) return rows.err();
  return rows_to_search_results(root, *rows);
}

Result<uint32_t> reindex(const fs::path& root) {
  return rebuild_index(root);
}

Result<std::vector<SearchResult>> fuzzy_search_files(const fs::path& root, const std::string& query,
                                                     const std::optional<uint64_t>& limit) {
  const SearchUnderWay searching;
  return quick_search(root, query, limit.value_or(kDefaultQuickSearchLimit));
}

void register_search_commands(CommandTable& table) {
  // Each entry lists its arguments in the order of the function's parameters, after the data
  // directory. The quoted names are the keys callers send, hence `typeFilter` in camel case beside
  // `type_filter` in the code.
  table.add({
      answering_internal_errors(long_command("search_all", search_all, injected_data_dir(),
                                             arg<std::string>("query"),
                                             opt<std::string>("typeFilter"), opt<uint64_t>("limit"))),
      answering_internal_errors(long_command("recent_conversations", recent_conversations,
                                             injected_data_dir(), opt<uint64_t>("limit"),
                                             opt<uint32_t>("days"))),
      answering_internal_errors(long_command("fuzzy_search_files", fuzzy_search_files,
                                             injected_data_dir(), arg<std::string>("query"),
                                             opt<uint64_t>("limit"))),
      answering_internal_errors(long_command("reindex", reindex, injected_data_dir())),
  });
}

}  // namespace penlore
