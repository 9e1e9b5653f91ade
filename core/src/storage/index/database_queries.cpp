#include "storage/index/database_queries.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_set>

#include <fmt/format.h>

#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/fts_phrase.h"
#include "storage/index/fts_snippet.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_recovery.h"
#include "storage/index/index_writes.h"
#include "storage/index/kept_matches.h"
#include "storage/index/like_match.h"
#include "storage/index/text_scan.h"
#include "storage/index/trigram_backlog.h"
#include "utils/datetime.h"
#include "utils/sha256.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace penlore {

namespace {

constexpr size_t kLikeSnippetWidth = 60;

// The columns every hit query ends with, after its five texts: the row's
// activity instant and the file metadata it was written with.
#define PENLORE_HIT_STAMP \
  ", d.activity_ts, d.file_mtime_ns, d.file_ctime_ns, d.file_inode, d.file_device, d.file_size"

// Reads the five text columns of a hit and its stamp; `snippet_column` < 0
// leaves the snippet empty.
Result<SearchHit> read_hit(const SqliteStatement& stmt, int snippet_column) {
  SearchHit hit;
  std::string* fields[] = {&hit.source_type, &hit.title, &hit.file_path, &hit.snippet,
                           &hit.activity_at};
  for (int column = 0; column < 5; ++column) {
    if (column == 3 && snippet_column < 0) continue;
    auto value = stmt.text(column);
    if (!value.ok()) return value.err();
    fields[column]->assign(*value);
  }
  auto activity_ts = stmt.integer(5);
  if (!activity_ts.ok()) return activity_ts.err();
  hit.activity_ts = *activity_ts;
  // Metadata that cannot be read only means the file is looked at again.
  auto mtime_ns = stmt.integer(6);
  auto ctime_ns = stmt.integer(7);
  auto inode = stmt.integer(8);
  auto device = stmt.integer(9);
  auto size = stmt.integer(10);
  if (mtime_ns.ok() && ctime_ns.ok() && inode.ok() && device.ok() && size.ok()) {
    hit.identity = FileIdentity{*mtime_ns, *ctime_ns, *size, *inode, *device};
  }
  return hit;
}

// Reads every row of a hit query, `make` finishing each hit.
template <typename Finish>
Result<std::vector<SearchHit>> read_hits(SqliteStatement& stmt, int snippet_column, Finish finish) {
  std::vector<SearchHit> hits;
  auto status = stmt.each_row([&]() -> Status {
    auto hit = read_hit(stmt, snippet_column);
    if (!hit.ok()) return hit.err();
    finish(hit.value());
    hits.push_back(std::move(hit).value());
    return ok_status();
  });
  if (!status.ok()) return status.err();
  return hits;
}

// Runs a hit query bound as (?1 query-or-pattern, ?2 limit, ?3 type filter).
template <typename MakeSnippet>
Result<std::vector<SearchHit>> collect_hits(SqliteDb& db, const char* sql, std::string_view arg,
                                            std::string_view type_filter, uint64_t limit,
                                            MakeSnippet make) {
  auto stmt = db.cached(sql);
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, arg); !s.ok()) return s.err();
  if (auto s = stmt->bind_count(2, limit); !s.ok()) return s.err();
  if (auto s = stmt->bind(3, type_filter); !s.ok()) return s.err();
  return read_hits(*stmt, 3, make);
}

std::string like_pattern(std::string_view query) {
  std::string pattern;
  pattern.reserve(query.size() + 2);
  pattern.append("%").append(query).append("%");
  return pattern;
}

std::atomic<void (*)(uint64_t)> g_search_rows_hook{nullptr};

// Tells the tests' hook how many rows of the index a hit query read.
void rows_read(uint64_t rows) {
  if (auto* hook = g_search_rows_hook.load(std::memory_order_relaxed)) hook(rows);
}

// The stored text of a full-text row.
Result<std::string> stored_text_of_row(SqliteDb& db, int64_t rowid) {
  auto stmt = db.cached("SELECT c2 FROM search_index_content WHERE id = ?1");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, rowid); !s.ok()) return s.err();
  auto row = stmt->step();
  if (!row.ok()) return row.err();
  if (!*row) return std::string();
  auto text = stmt->text(0);
  if (!text.ok()) return text.err();
  return std::string(*text);
}

// Cuts each substring hit's snippet from the stored text of its full-text
// row (`rowids`, in the hits' order): only the rows within the limit are
// read for it.
Status cut_like_snippets(SqliteDb& db, std::vector<SearchHit>& hits,
                         const std::vector<int64_t>& rowids, std::string_view query) {
  for (size_t i = 0; i < hits.size(); ++i) {
    auto text = stored_text_of_row(db, rowids[i]);
    if (!text.ok()) return text.err();
    hits[i].snippet = make_snippet(*text, query, kLikeSnippetWidth);
  }
  return ok_status();
}

// Reads a hit query's rows whose fourth column is the hit's full-text row
// (it stands in the snippet's column until the snippet is cut).
Result<std::vector<SearchHit>> read_hits_with_rows(SqliteStatement& stmt,
                                                   std::vector<int64_t>& rowids) {
  return read_hits(stmt, -1,
                   [&](SearchHit&) { rowids.push_back(sqlite3_column_int64(stmt.get(), 3)); });
}

// The substring hits among `matched`, which holds every row whose title or
// text matches: ordered and cut in SQL (the matched rows go in as a JSON
// array, looked up by their integer keys), the texts read only for the rows
// within the limit.
Result<std::vector<SearchHit>> matched_like_search(SqliteDb& db, const RowidSet& matched,
                                                   std::string_view query,
                                                   std::string_view type_filter, uint64_t limit) {
  static constexpr const char* kSql =
      "SELECT d.source_type, d.title, d.file_path, c.id, d.activity_at" PENLORE_HIT_STAMP
      " FROM search_index_content c JOIN documents d ON d.id = c.c0"
      " WHERE c.id IN (SELECT value FROM json_each(?4))"
      " AND (?3 = 'all' OR d.source_type = ?3)"
      " ORDER BY d.activity_ts DESC, d.file_path ASC LIMIT ?2";
  std::string rowids = "[";
  for (const int64_t rowid : matched) {
    if (rowids.size() > 1) rowids.push_back(',');
    rowids += std::to_string(rowid);
  }
  rowids.push_back(']');
  auto stmt = db.cached(kSql);
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind_count(2, limit); !s.ok()) return s.err();
  if (auto s = stmt->bind(3, type_filter); !s.ok()) return s.err();
  if (auto s = stmt->bind(4, rowids); !s.ok()) return s.err();
  std::vector<int64_t> hit_rows;
  auto hits = read_hits_with_rows(*stmt, hit_rows);
  if (!hits.ok()) return hits.err();
  rows_read(matched.size());
  if (auto s = cut_like_snippets(db, *hits, hit_rows, query); !s.ok()) return s.err();
  return hits;
}

// The documents newest first (of the type), as the hits are ordered.
constexpr const char* kNewestDocumentsSql =
    "SELECT d.source_type, d.title, d.file_path, d.id, d.activity_at" PENLORE_HIT_STAMP
    " FROM documents d WHERE (?1 = 'all' OR d.source_type = ?1)"
    " ORDER BY d.activity_ts DESC, d.file_path ASC";

// Hits found by going down the documents newest first, each one tried in
// turn until the limit is filled: a query that the newest documents answer
// costs a few of them, not a pass over every match. With `bound`, at most
// that many documents are tried; `complete` tells whether the hits are all
// there are (the limit filled or every document tried). `rowids` are the
// hits' full-text rows.
struct NewestHits {
  std::vector<SearchHit> hits;
  std::vector<int64_t> rowids;
  bool complete = false;
};
// `try_document(id)`: the document's full-text row when it is a hit.
template <typename TryDocument>
Result<NewestHits> newest_hits(SqliteDb& db, std::string_view type_filter, uint64_t limit,
                               std::optional<uint64_t> bound, TryDocument try_document) {
  auto documents = db.cached(kNewestDocumentsSql);
  if (!documents.ok()) return documents.err();
  if (auto s = documents->bind(1, type_filter); !s.ok()) return s.err();
  NewestHits out;
  uint64_t tried = 0;
  for (;;) {
    if (out.hits.size() >= limit) {
      out.complete = true;
      break;
    }
    auto row = documents->step();
    if (!row.ok()) return row.err();
    if (!*row) {
      out.complete = true;
      break;
    }
    if (bound && tried >= *bound) break;
    ++tried;
    auto id = documents->text(3);
    if (!id.ok()) return id.err();
    Result<std::optional<int64_t>> rowid = try_document(*id);
    if (!rowid.ok()) return rowid.err();
    if (!*rowid) continue;
    auto hit = read_hit(*documents, -1);
    if (!hit.ok()) return hit.err();
    out.hits.push_back(std::move(hit).value());
    out.rowids.push_back(**rowid);
  }
  rows_read(tried);
  return out;
}

// The full-text row of the document `id` when `test` (bound to ?1 the
// document's id match, ?2 its id, ?3 `arg`) gives one.
Result<std::optional<int64_t>> row_when(SqliteStatement& test, std::string_view id,
                                        std::string_view arg) {
  if (auto s = test.reset(); !s.ok()) return s.err();
  if (auto s = test.bind(1, doc_id_match(id)); !s.ok()) return s.err();
  if (auto s = test.bind(2, id); !s.ok()) return s.err();
  if (auto s = test.bind(3, arg); !s.ok()) return s.err();
  auto found = test.step();
  if (!found.ok()) return found.err();
  std::optional<int64_t> rowid;
  if (*found) rowid = sqlite3_column_int64(test.get(), 0);
  (void)test.reset();
  return rowid;
}

// like_search's hits found going down the documents newest first, each
// one's title and text tested with LIKE (newest_hits).
Result<NewestHits> newest_like_hits(SqliteDb& db, std::string_view query,
                                    std::string_view type_filter, uint64_t limit,
                                    std::optional<uint64_t> bound) {
  auto test = db.cached(
      "SELECT c.id FROM search_index s JOIN search_index_content c ON c.id = s.rowid"
      " WHERE search_index MATCH ?1 AND s.doc_id = ?2"
      " AND (penlore_like(?3, c.c1) OR penlore_like(?3, c.c2))");
  if (!test.ok()) return test.err();
  const std::string pattern = like_pattern(query);
  auto found = newest_hits(db, type_filter, limit, bound,
                           [&](std::string_view id) { return row_when(*test, id, pattern); });
  if (!found.ok()) return found.err();
  if (auto s = cut_like_snippets(db, found->hits, found->rowids, query); !s.ok()) return s.err();
  return found;
}

// Whether the matches of `query` (counted by `count_sql`) are many
// enough to be gone through document by document in activity order rather
// than joined one by one: more than `kFewMatches`, and 16 or more for each
// row the page takes. Counting stops at that bound, so a word in nearly
// every document costs no pass over all of its matches; the walk down the
// documents stops at it too, so that either way a search reads at most
// about that many rows besides its page.
constexpr uint64_t kFewMatches = 1000;
// The bound of a count that decides between the two, and of the documents
// tried going down them: more than `kFewMatches` and 16 for each row the
// page takes.
uint64_t tried_bound(uint64_t limit) {
  constexpr uint64_t kMaxLimit = uint64_t{1} << 40;
  return std::max(kFewMatches + 1, std::min(limit, kMaxLimit) * 16);
}
// The matches counted up to the bound, and whether they are many.
struct MatchCount {
  uint64_t counted = 0;
  bool many = false;
};
Result<MatchCount> count_matches(SqliteDb& db, const char* count_sql, std::string_view query,
                                 uint64_t limit) {
  const uint64_t bound = tried_bound(limit);
  auto count = db.cached(count_sql);
  if (!count.ok()) return count.err();
  if (auto s = count->bind(1, query); !s.ok()) return s.err();
  if (auto s = count->bind_count(2, bound); !s.ok()) return s.err();
  auto row = count->step();
  if (!row.ok()) return row.err();
  MatchCount out;
  out.counted = *row ? static_cast<uint64_t>(count->integer(0).value_or(0)) : 0;
  out.many = out.counted > kFewMatches && limit <= out.counted / 16;
  return out;
}

// Every match of a full-text query, counted: the rows its join reads, for
// the tests' hook.
uint64_t every_match(SqliteDb& db, std::string_view query) {
  auto count = db.cached("SELECT COUNT(*) FROM search_index WHERE search_index MATCH ?1");
  if (!count.ok() || !count->bind(1, query).ok()) return 0;
  auto row = count->step();
  return row.ok() && *row ? static_cast<uint64_t>(count->integer(0).value_or(0)) : 0;
}

constexpr const char* kCountTextMatches =
    "SELECT COUNT(*) FROM (SELECT rowid FROM search_index WHERE search_index MATCH ?1 LIMIT ?2)";
constexpr const char* kCountTrigramMatches =
    "SELECT COUNT(*) FROM (SELECT rowid FROM search_trigrams WHERE search_trigrams MATCH ?1 "
    "LIMIT ?2)";

// Runs `use()` inside a read transaction of `db` (its own, unless one is
// open already), so that what it reads is one state of the index.
template <typename Use>
auto in_read_snapshot(SqliteDb& db, Use&& use) -> decltype(use()) {
  if (db.in_transaction()) return use();
  auto snapshot = SqliteReadSnapshot::begin(db);
  if (!snapshot.ok()) return snapshot.err();
  return use();
}

// Keeps `matched` (every row whose title or text holds `query`) for the
// searches that follow, when few: the next keystroke of a phrase tests
// those rows alone.
void keep_when_few(SqliteDb& db, std::string_view query, const RowidSet& matched) {
  if (matched.size() > kFewMatches || !keepable_literal(query)) return;
  if (auto state = index_rows_state(db)) keep_matches(*state, query, matched);
}

// The substring hits from every row whose title or text matches, found by
// testing `candidates` (or, with none, every stored text) on all cores:
// used, and kept, only when no other connection committed since the test
// began (the threads read the file through connections of their own).
// None when that cannot be ensured.
std::optional<Result<std::vector<SearchHit>>> tested_like_search(
    SqliteDb& db, std::string_view query, std::string_view type_filter, uint64_t limit,
    ContentScan& scan, const std::vector<int64_t>* candidates) {
  if (!scan.data_version) {
    if (candidates) {
      const auto version = data_version(db);
      if (!version) return std::nullopt;
      auto matched = scan_stored_texts(db, LikePattern(scan.pattern), candidates);
      if (!matched.ok()) return std::nullopt;
      rows_read(candidates->size());
      scan.matched = std::move(matched).value();
      scan.data_version = version;
    } else if (!scan_substrings(db, scan).ok()) {
      return std::nullopt;
    }
  }
  std::optional<Result<std::vector<SearchHit>>> hits;
  (void)in_read_snapshot(db, [&]() -> Status {
    if (data_version(db) != scan.data_version) return ok_status();
    hits.emplace(matched_like_search(db, scan.matched, query, type_filter, limit));
    if (hits->ok()) keep_when_few(db, query, scan.matched);
    return ok_status();
  });
  if (hits && !hits->ok()) return std::nullopt;
  return hits;
}

}  // namespace

Result<std::vector<SearchHit>> candidate_like_search(SqliteDb& db, std::string_view match,
                                                     std::string_view query,
                                                     std::string_view type_filter, uint64_t limit) {
  // Every candidate is confirmed with LIKE's rules on its title and text.
  // Few candidates are looked up one by one. For many, the documents are
  // gone through newest first (newest_like_hits), each one's title and text
  // tested with LIKE until the limit is filled, at most as many as the
  // count's bound: the trigrams are not asked there, as a document LIKE
  // accepts is always among them, and testing one text costs less than one
  // query of the trigram table. When those do not fill the page, the
  // candidates are many but the literal is in few of them (words that are
  // each common, seldom in that order): every candidate is tested on all
  // cores, and the matches are ordered. Either way the texts are fetched
  // again only for the rows within the limit.
  static constexpr const char* kFewSql =
      "WITH top AS ("
      "SELECT c.id AS rid, d.activity_ts AS ts, d.file_path AS fp"
      " FROM search_index_content c JOIN documents d ON d.id = c.c0"
      " WHERE c.id IN (SELECT rowid FROM search_trigrams WHERE search_trigrams MATCH ?4)"
      " AND (penlore_like(?1, c.c1) OR penlore_like(?1, c.c2))"
      " AND (?3 = 'all' OR d.source_type = ?3)"
      " ORDER BY d.activity_ts DESC, d.file_path ASC LIMIT ?2)"
      " SELECT d.source_type, d.title, d.file_path, s.c2, d.activity_at" PENLORE_HIT_STAMP
      " FROM top"
      " CROSS JOIN search_index_content s ON s.id = top.rid"
      " CROSS JOIN documents d ON d.id = s.c0 ORDER BY top.ts DESC, top.fp ASC";
  auto count = count_matches(db, kCountTrigramMatches, match, limit);
  if (!count.ok()) return count.err();
  if (count->many) {
    auto newest = newest_like_hits(db, query, type_filter, limit, tried_bound(limit));
    if (!newest.ok()) return newest.err();
    if (newest->complete) return std::move(newest->hits);
    auto candidates = db.prepare(
        "SELECT rowid FROM search_trigrams WHERE search_trigrams MATCH ?1 ORDER BY rowid");
    if (!candidates.ok()) return candidates.err();
    if (auto s = candidates->bind(1, match); !s.ok()) return s.err();
    std::vector<int64_t> rows;
    auto listed = candidates->each_row([&]() -> Status {
      rows.push_back(sqlite3_column_int64(candidates->get(), 0));
      return ok_status();
    });
    if (!listed.ok()) return listed.err();
    ContentScan scan;
    scan.pattern = like_pattern(query);
    if (auto hits = tested_like_search(db, query, type_filter, limit, scan, &rows)) {
      return std::move(*hits);
    }
  }
  auto stmt = db.cached(kFewSql);
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, like_pattern(query)); !s.ok()) return s.err();
  if (auto s = stmt->bind_count(2, limit); !s.ok()) return s.err();
  if (auto s = stmt->bind(3, type_filter); !s.ok()) return s.err();
  if (auto s = stmt->bind(4, match); !s.ok()) return s.err();
  auto hits = read_hits(*stmt, 3, [&](SearchHit& hit) {
    hit.snippet = make_snippet(hit.snippet, query, kLikeSnippetWidth);
  });
  rows_read(count->counted);
  return hits;
}

namespace {

// The substring hits of a literal that holds the one a search just before
// found every match of: only those rows can match. None when no such set is
// kept for the index as it is now.
std::optional<Result<std::vector<SearchHit>>> kept_like_search(SqliteDb& db,
                                                                std::string_view query,
                                                                std::string_view type_filter,
                                                                uint64_t limit) {
  if (!keepable_literal(query)) return std::nullopt;
  std::optional<Result<std::vector<SearchHit>>> hits;
  (void)in_read_snapshot(db, [&]() -> Status {
    auto state = index_rows_state(db);
    if (!state) return ok_status();
    auto kept = kept_matches_within(*state, query, kFewMatches);
    if (!kept) return ok_status();
    std::vector<int64_t> rows(kept->begin(), kept->end());
    std::sort(rows.begin(), rows.end());
    // Fewer than a thread's share: tested on this connection, in this
    // transaction.
    auto matched = scan_stored_texts(db, LikePattern(like_pattern(query)), &rows);
    if (!matched.ok()) return ok_status();
    rows_read(rows.size());
    hits.emplace(matched_like_search(db, *matched, query, type_filter, limit));
    if (hits->ok()) keep_matches(*state, query, *matched);
    return ok_status();
  });
  if (hits && !hits->ok()) return std::nullopt;
  return hits;
}

// The substring hits. A literal that holds the one a search just before
// found every match of is looked for among those matches alone. Else, from
// the trigram candidates when the query has a literal of three or more
// characters and no trigram rows are pending. Otherwise the documents are
// gone through newest first, up to the bound that decides; when that does
// not fill the page, the matches are few among the newest, and the stored
// texts are tested on all cores (the content scan, checked and used inside
// one read transaction, so that no commit falls between), and its matches
// ordered. The substring query over every text is the last resort.
Result<std::vector<SearchHit>> substring_hits(SqliteDb& db, std::string_view query,
                                              std::string_view type_filter, uint64_t limit,
                                              ContentScan* scan) {
  if (auto kept = kept_like_search(db, query, type_filter, limit)) return std::move(*kept);
  if (auto match = usable_trigram_match(db, query)) {
    auto hits = candidate_like_search(db, *match, query, type_filter, limit);
    if (hits.ok()) return hits;
  }
  auto newest = newest_like_hits(db, query, type_filter, limit, tried_bound(limit));
  if (newest.ok() && newest->complete) return std::move(newest->hits);
  if (scan) {
    if (auto hits = tested_like_search(db, query, type_filter, limit, *scan, nullptr)) {
      if (hits->ok()) return std::move(*hits);
    }
  }
  return like_search(db, query, type_filter, limit);
}

// Longer queries are refused: each one costs a pass over every text.
constexpr size_t kMaxQueryBytes = 4096;

// A query of white space alone names nothing to look for: it has no hits,
// rather than FTS5's syntax error.
bool is_blank_query(std::string_view query) { return trim(query).empty(); }

Status check_query_length(std::string_view query) {
  if (query.size() <= kMaxQueryBytes) return ok_status();
  return make_error(
      fmt::format("Search query is too long: {} bytes, at most {}", query.size(), kMaxQueryBytes));
}

// Each whitespace-separated term of `query` as a quoted phrase (a '"' inside
// doubled), so that ordinary text such as "index.md" or "C++" is searched
// for as it stands.
std::string quoted_terms(std::string_view query) {
  std::string quoted;
  for (std::string_view term : split_whitespace(query)) append_fts_phrase(quoted, term);
  return quoted;
}

}  // namespace

Result<std::vector<SearchHit>> run_search(SqliteDb& db, std::string_view query,
                                          std::string_view type_filter, uint64_t limit,
                                          ContentScan* scan) {
  if (auto s = check_query_length(query); !s.ok()) return s.err();
  if (is_blank_query(query)) return std::vector<SearchHit>();
  auto fts = fts_search(db, query, type_filter, limit);
  if (!fts.ok()) return fts.err();
  std::vector<SearchHit> hits = std::move(fts).value();
  std::unordered_set<std::string> paths;
  for (const auto& hit : hits) paths.insert(hit.file_path);

  // The substring query only adds what the tokenizer cannot find; its
  // failure (for instance a pattern too complex for LIKE) costs only its hits.
  auto like = substring_hits(db, query, type_filter, limit, scan);
  if (like.ok()) {
    for (auto& hit : like.value()) {
      if (paths.insert(hit.file_path).second) hits.push_back(std::move(hit));
    }
  }
  std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
    if (a.activity_at != b.activity_at) return a.activity_at > b.activity_at;
    return a.file_path < b.file_path;
  });
  if (hits.size() > limit) hits.resize(static_cast<size_t>(limit));
  return hits;
}

Result<std::vector<SearchHit>> fts_search(SqliteDb& db, std::string_view query,
                                          std::string_view type_filter, uint64_t limit) {
  // The matches are ordered and cut on the narrow columns; snippets are cut
  // only for the rows within the limit (a common word matches nearly every
  // document, and a snippet per match would dominate the search).
  //
  // Few matches are joined to their documents: a match's `doc_id` is read
  // from the full-text table's content store (`search_index_content`: `id`
  // is the full-text rowid, `c0` `doc_id`) rather than through the
  // full-text table, which loads the whole row, text included, to hand out
  // any column. For many matches even that reads a page per match, so the
  // documents are gone through newest first instead (newest_hits), each
  // one's full-text row found by its id (one token of the full-text index)
  // and tested against the query, until the limit is reached, trying at
  // most as many as the count's bound; when those do not fill the page the
  // matches are joined after all. Both give the same rows: every document
  // has exactly one full-text row (the two are written and removed
  // together).
  static constexpr const char* kJoinSql = R"sql(
    SELECT d.source_type, d.title, d.file_path, c.id, d.activity_at)sql" PENLORE_HIT_STAMP R"sql(
    FROM search_index_content c
    JOIN documents d ON d.id = c.c0
    WHERE c.id IN (SELECT rowid FROM search_index WHERE search_index MATCH ?1)
      AND (?3 = 'all' OR d.source_type = ?3)
    ORDER BY d.activity_ts DESC, d.file_path ASC
    LIMIT ?2)sql";
  // A query that FTS5 cannot read (a period, a '+', an unmatched quote, a
  // word before ':' that names no column) is searched for term by term.
  std::string requoted;
  auto count = count_matches(db, kCountTextMatches, query, limit);
  if (!count.ok()) {
    requoted = quoted_terms(query);
    query = requoted;
    count = count_matches(db, kCountTextMatches, query, limit);
    if (!count.ok()) return count.err();
  }
  std::optional<NewestHits> found;
  if (count->many) {
    // Going through the documents costs two full-text lookups per document
    // tried (its row, then whether that row matches), about
    // limit × documents / matches of them; the join a page per match.
    auto test = db.cached(
        "SELECT s.rowid FROM search_index s WHERE search_index MATCH ?1 AND s.doc_id = ?2"
        " AND EXISTS (SELECT 1 FROM search_index m WHERE search_index MATCH ?3"
        " AND m.rowid = s.rowid)");
    if (!test.ok()) return test.err();
    auto newest = newest_hits(db, type_filter, limit, tried_bound(limit),
                              [&](std::string_view id) { return row_when(*test, id, query); });
    if (!newest.ok()) return newest.err();
    if (newest->complete) found = std::move(newest).value();
  }
  if (!found) {
    auto stmt = db.cached(kJoinSql);
    if (!stmt.ok()) return stmt.err();
    if (auto s = stmt->bind(1, query); !s.ok()) return s.err();
    if (auto s = stmt->bind_count(2, limit); !s.ok()) return s.err();
    if (auto s = stmt->bind(3, type_filter); !s.ok()) return s.err();
    found.emplace();
    auto hits = read_hits_with_rows(*stmt, found->rowids);
    if (!hits.ok()) return hits.err();
    found->hits = std::move(hits).value();
    if (g_search_rows_hook.load(std::memory_order_relaxed)) rows_read(every_match(db, query));
  }
  auto snippet = db.cached(
      "SELECT penlore_snippet(search_index, 2, '**', '**', '...', 20) FROM search_index "
      "WHERE search_index MATCH ?1 AND rowid = ?2");
  if (!snippet.ok()) return snippet.err();
  std::vector<SearchHit>& hits = found->hits;
  for (size_t i = 0; i < hits.size(); ++i) {
    if (auto s = snippet->reset(); !s.ok()) return s.err();
    if (auto s = snippet->bind(1, query); !s.ok()) return s.err();
    if (auto s = snippet->bind(2, found->rowids[i]); !s.ok()) return s.err();
    auto row = snippet->step();
    if (!row.ok()) return row.err();
    if (!*row) continue;
    auto text = snippet->text(0);
    if (!text.ok()) return text.err();
    hits[i].snippet.assign(*text);
  }
  return std::move(hits);
}

Result<std::vector<SearchHit>> like_search(SqliteDb& db, std::string_view query,
                                           std::string_view type_filter, uint64_t limit) {
  // As above: the texts are read from the content store, and fetched again
  // only for the rows within the limit.
  static constexpr const char* kSql = R"sql(
    WITH top AS (
      SELECT c.id AS rid, d.activity_ts AS ts, d.file_path AS fp
      FROM search_index_content c
      JOIN documents d ON d.id = c.c0
      WHERE (penlore_like(?1, c.c1) OR penlore_like(?1, c.c2))
        AND (?3 = 'all' OR d.source_type = ?3)
      ORDER BY d.activity_ts DESC, d.file_path ASC
      LIMIT ?2)
    SELECT d.source_type, d.title, d.file_path, s.c2, d.activity_at)sql" PENLORE_HIT_STAMP R"sql(
    FROM top
    CROSS JOIN search_index_content s ON s.id = top.rid
    CROSS JOIN documents d ON d.id = s.c0
    ORDER BY top.ts DESC, top.fp ASC)sql";
  return collect_hits(db, kSql, like_pattern(query), type_filter, limit, [&](SearchHit& hit) {
    hit.snippet = make_snippet(hit.snippet, query, kLikeSnippetWidth);
  });
}

Status scan_substrings(SqliteDb& db, ContentScan& scan) {
  const auto version = data_version(db);
  if (!version) return make_error("the index's data version cannot be read");
  auto matched = scan_stored_texts(db, LikePattern(scan.pattern));
  if (!matched.ok()) return matched.err();
  scan.matched = std::move(matched).value();
  scan.data_version = version;
  return ok_status();
}

Result<std::vector<SearchHit>> search_documents(const std::filesystem::path& root,
                                                std::string_view query,
                                                std::string_view type_filter, uint64_t limit) {
  if (auto s = check_query_length(query); !s.ok()) return s.err();
  if (is_blank_query(query)) return std::vector<SearchHit>();
  return with_index(root, [&](SqliteDb& db) -> Result<std::vector<SearchHit>> {
    if (auto s = bring_index_up_to_date_for_search(db, root); !s.ok()) return s.err();
    // Should the substring hits need the stored texts tested on all cores,
    // they are; should that fail, the substring query runs instead.
    ContentScan scan;
    scan.pattern = like_pattern(query);
    return run_search(db, query, type_filter, limit, &scan);
  });
}

Result<std::vector<SearchHit>> run_search(SqliteDb& db, std::string_view query,
                                          std::string_view type_filter, uint64_t limit) {
  return run_search(db, query, type_filter, limit, nullptr);
}

void set_search_rows_hook(void (*hook)(uint64_t rows)) {
  g_search_rows_hook.store(hook, std::memory_order_relaxed);
}

Result<FolderPage> list_folder_page(SqliteDb& db, std::string_view folder, uint64_t offset,
                                    uint64_t page_size, std::optional<SourceFilter> source) {
  const FolderRange range = folder_range(folder);
  const auto type = source_type_for_folder(folder);

#define PENLORE_FOLDER_ROWS "FROM documents WHERE file_path >= ?1 AND file_path < ?2"
#define PENLORE_TYPED " AND source_type = ?3"
#define PENLORE_SOURCE " AND (source IS ?6) = ?7"
#define PENLORE_PAGE " ORDER BY activity_ts DESC, file_path ASC LIMIT ?4 OFFSET ?5"
  // [typed][filtered by source]
  static constexpr const char* kCount[2][2] = {
      {"SELECT COUNT(*) " PENLORE_FOLDER_ROWS,
       "SELECT COUNT(*) " PENLORE_FOLDER_ROWS PENLORE_SOURCE},
      {"SELECT COUNT(*) " PENLORE_FOLDER_ROWS PENLORE_TYPED,
       "SELECT COUNT(*) " PENLORE_FOLDER_ROWS PENLORE_TYPED PENLORE_SOURCE},
  };
  static constexpr const char* kPage[2][2] = {
      {"SELECT file_path, activity_ts " PENLORE_FOLDER_ROWS PENLORE_PAGE,
       "SELECT file_path, activity_ts " PENLORE_FOLDER_ROWS PENLORE_SOURCE PENLORE_PAGE},
      {"SELECT file_path, activity_ts " PENLORE_FOLDER_ROWS PENLORE_TYPED PENLORE_PAGE,
       "SELECT file_path, activity_ts " PENLORE_FOLDER_ROWS PENLORE_TYPED PENLORE_SOURCE
           PENLORE_PAGE},
  };
#undef PENLORE_FOLDER_ROWS
#undef PENLORE_TYPED
#undef PENLORE_SOURCE
#undef PENLORE_PAGE
  auto bind_filters = [&](SqliteStatement& stmt) -> Status {
    if (auto s = bind_folder_filter(stmt, range, type); !s.ok()) return s;
    if (!source) return ok_status();
    if (auto s = stmt.bind(6, source->value); !s.ok()) return s;
    return stmt.bind(7, int64_t{source->equal ? 1 : 0});
  };

  FolderPage page;
  {
    auto count = db.cached(kCount[type.has_value()][source.has_value()]);
    if (!count.ok()) return count.err();
    if (auto s = bind_filters(*count); !s.ok()) return s.err();
    auto row = count->step();
    if (!row.ok()) return row.err();
    if (*row) {
      auto n = count->integer(0);
      if (!n.ok()) return n.err();
      page.total = static_cast<uint64_t>(*n);
    }
  }
  auto stmt = db.cached(kPage[type.has_value()][source.has_value()]);
  if (!stmt.ok()) return stmt.err();
  if (auto s = bind_filters(*stmt); !s.ok()) return s.err();
  if (auto s = stmt->bind_count(4, page_size); !s.ok()) return s.err();
  if (auto s = stmt->bind_count(5, std::min(offset, page.total)); !s.ok()) return s.err();
  auto status = stmt->each_row([&]() -> Status {
    auto path = stmt->text(0);
    if (!path.ok()) return path.err();
    auto ts = stmt->integer(1);
    if (!ts.ok()) return ts.err();
    page.entries.emplace_back(std::string(*path), *ts);
    return ok_status();
  });
  if (!status.ok()) return status.err();
  return page;
}

Result<std::vector<std::string>> query_documents_with_content(const std::filesystem::path& root,
                                                              std::string_view folder,
                                                              std::string_view content) {
  const FolderRange range = folder_range(folder);
  const std::string hash = sha256_hex(content);
  return with_index(root, [&](SqliteDb& db) -> Result<std::vector<std::string>> {
    if (auto s = bring_index_up_to_date(db, root); !s.ok()) return s.err();
    // No index on the hash: one pass over the folder's rows, which the
    // path's index narrows, for a question asked when a file went missing.
    auto stmt = db.cached(
        "SELECT file_path FROM documents WHERE file_path >= ?1 AND file_path < ?2 AND "
        "content_hash = ?3 ORDER BY file_path");
    if (!stmt.ok()) return stmt.err();
    if (auto s = bind_folder_filter(*stmt, range, std::nullopt); !s.ok()) return s.err();
    if (auto s = stmt->bind(3, hash); !s.ok()) return s.err();
    std::vector<std::string> paths;
    auto status = stmt->each_row([&]() -> Status {
      auto path = stmt->text(0);
      if (!path.ok()) return path.err();
      paths.emplace_back(*path);
      return ok_status();
    });
    if (!status.ok()) return status.err();
    return paths;
  });
}

Result<std::vector<SearchHit>> query_recent_conversations(const std::filesystem::path& root,
                                                          uint64_t limit, uint32_t days) {
  return with_index(root, [&](SqliteDb& db) -> Result<std::vector<SearchHit>> {
    if (auto s = bring_index_up_to_date(db, root); !s.ok()) return s.err();
    return recent_conversations_since(db, limit, days);
  });
}

Result<std::vector<SearchHit>> recent_conversations_since(SqliteDb& db, uint64_t limit,
                                                          uint32_t days) {
  // Days reaching before the dates that can be written leave no cut-off: the
  // empty text is not greater than any `created_at`.
  std::string cutoff;
  using std::chrono::seconds;
  constexpr int64_t kEarliestSeconds = -9'000'000'000;  // about the year 1685
  const int64_t now_seconds = std::chrono::floor<seconds>(now()).time_since_epoch().count();
  const int64_t cutoff_seconds = now_seconds - static_cast<int64_t>(days) * 86400;
  if (cutoff_seconds > kEarliestSeconds) {
    cutoff = local_date_text(TimePoint(seconds(cutoff_seconds)));
  }

  auto stmt = db.cached(R"sql(
    SELECT d.source_type, d.title, d.file_path, '', d.created_at)sql" PENLORE_HIT_STAMP R"sql(
    FROM documents d
    WHERE d.source_type = 'conversation' AND d.created_at >= ?1
    ORDER BY d.created_at DESC
    LIMIT ?2)sql");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, cutoff); !s.ok()) return s.err();
  if (auto s = stmt->bind_count(2, limit); !s.ok()) return s.err();
  return read_hits(*stmt, -1, [](SearchHit&) {});
}

}  // namespace penlore
