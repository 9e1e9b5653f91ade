// Questions asked of the search index: text search (full-text hits with
// marked snippets merged with substring hits), one page of a folder's
// documents, and the conversations of the last days.
//
// Each call uses the connection it opens or is given, on the caller's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <optional>

#include "storage/index/document_fields.h"
#include "storage/index/text_scan.h"
#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// One search hit or one recent conversation.
struct SearchHit {
  std::string source_type;
  std::string title;
  std::string file_path;
  std::string snippet;      // empty for recent conversations
  std::string activity_at;  // `created_at` for recent conversations
  // The row's activity instant (milliseconds since the epoch), and the
  // file's metadata when its row was written (none in rows written before
  // it was kept): a file whose metadata is still this one is dated by the
  // row without being read.
  int64_t activity_ts = 0;
  std::optional<FileIdentity> identity;
};

struct FolderPage {
  std::vector<std::pair<std::string, int64_t>> entries;  // file_path, activity_ts
  uint64_t total = 0;                                    // documents of the folder over all pages
};

// Brings the index of `root` up to date, then searches it (right after
// start, while the watcher's start-up pass runs over an index built before,
// the index answers as it stands: bring_index_up_to_date_for_search).
// `type_filter` is "all" or a source type; `query` is an FTS5 query
// expression.
Result<std::vector<SearchHit>> search_documents(const std::filesystem::path& root,
                                                std::string_view query,
                                                std::string_view type_filter, uint64_t limit);
// Full-text and substring hits merged by path (the full-text hit wins),
// ordered by activity time (newest first, then path) and cut to `limit`.
Result<std::vector<SearchHit>> run_search(SqliteDb& db, std::string_view query,
                                          std::string_view type_filter, uint64_t limit);
// A LIKE pattern tested against every stored title and text on all cores
// (scan_substrings), for a substring that the trigrams cannot narrow and
// that the newest documents do not hold often enough to fill a page.
struct ContentScan {
  std::string pattern;
  // The full-text rows whose title or text matches.
  RowidSet matched;
  // Set when the scan succeeded: the connection's data version before it
  // began. As long as it stays the same, no other connection committed and
  // the stored texts are exactly the texts scanned.
  std::optional<int64_t> data_version;
};
// Tests `scan`'s pattern against every stored title and text
// (scan_stored_texts).
Status scan_substrings(SqliteDb& db, ContentScan& scan);
// run_search with the scan at hand: when the substring hits need it, they
// come from the scan (made then unless `scan_substrings` made it already),
// unless another connection committed since it began; they are then the
// same as the substring query's.
Result<std::vector<SearchHit>> run_search(SqliteDb& db, std::string_view query,
                                          std::string_view type_filter, uint64_t limit,
                                          ContentScan* scan);
Result<std::vector<SearchHit>> fts_search(SqliteDb& db, std::string_view query,
                                          std::string_view type_filter, uint64_t limit);
// Substring hits: the query is a LIKE pattern body ('%' and '_' are wildcards).
Result<std::vector<SearchHit>> like_search(SqliteDb& db, std::string_view query,
                                           std::string_view type_filter, uint64_t limit);
// like_search's hits, found among the documents that the trigram query
// `match` (trigram_match of `query`) selects.
Result<std::vector<SearchHit>> candidate_like_search(SqliteDb& db, std::string_view match,
                                                     std::string_view query,
                                                     std::string_view type_filter, uint64_t limit);

// Tests: `hook` is told, after each hit query of a search (the full-text
// hits, the substring hits), how many rows of the index it read: documents
// tried, candidates tested, matches joined. Null for none.
void set_search_rows_hook(void (*hook)(uint64_t rows));

// Which rows a folder page keeps by the `source` value of their front
// matter: those with exactly `value` (`equal`), or all the others, rows
// without a value included.
struct SourceFilter {
  std::string_view value;
  bool equal = true;
};

Result<FolderPage> list_folder_page(SqliteDb& db, std::string_view folder, uint64_t offset,
                                    uint64_t page_size,
                                    std::optional<SourceFilter> source = std::nullopt);

// Brings the index of `root` up to date, then lists the documents of
// `folder` whose whole text is `content`, by path: where a file of that text
// may have gone. A hint only: the files may have changed since they were
// indexed, so the caller reads them before it trusts one.
Result<std::vector<std::string>> query_documents_with_content(const std::filesystem::path& root,
                                                              std::string_view folder,
                                                              std::string_view content);

// Brings the index up to date, then lists conversations created within the
// last `days` days (by local date), newest first.
Result<std::vector<SearchHit>> query_recent_conversations(const std::filesystem::path& root,
                                                          uint64_t limit, uint32_t days);
Result<std::vector<SearchHit>> recent_conversations_since(SqliteDb& db, uint64_t limit,
                                                          uint32_t days);

}  // namespace penlore
