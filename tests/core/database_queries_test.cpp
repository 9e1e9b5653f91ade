#include "storage/index/database_queries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <tuple>

#include "index_fixture.h"
#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_writes.h"
#include "storage/index/reindex.h"
#include "storage/index/trigram_backlog.h"
#include "storage/index/text_scan.h"
#include "storage/index/trigram_index.h"
#include "temp_home.h"
#include "utils/datetime.h"
#include "utils/sha256.h"

namespace penlore {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> hit_paths(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& hit : hits) out.push_back(hit.file_path);
  return out;
}

std::string with_updated(const std::string& stamp, const std::string& body) {
  return "---\nupdated: " + stamp + "\n---\n" + body;
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = home_.data_dir(); }
  void write(const std::string& rel, const std::string& text) {
    testing::write_file(root_ / rel, text);
  }
  std::vector<SearchHit> search(const std::string& query, const std::string& type = "all",
                                uint64_t limit = 30) {
    auto hits = search_documents(root_, query, type, limit);
    EXPECT_TRUE(hits.ok()) << hits.error();
    return hits.value_or({});
  }

  testing::TempHome home_;
  std::filesystem::path root_;
};

TEST_F(SearchTest, FullTextHitCarriesMarkedSnippetAndAppearsOnce) {
  write("notes/manual/a.md", with_updated("2024-05-03T10:00:00+00:00", "# Alpha\n\nfind the needle here\n"));
  auto hits = search("needle");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].source_type, "note");
  EXPECT_EQ(hits[0].title, "Alpha");
  EXPECT_EQ(hits[0].file_path, "notes/manual/a.md");
  EXPECT_THAT(hits[0].snippet, HasSubstr("**needle**"));
  EXPECT_EQ(hits[0].activity_at, timestamp_text(TimePoint(std::chrono::seconds(1714730400))));
}

TEST_F(SearchTest, SubstringOnlyHitGetsCutSnippet) {
  const std::string before(70, 'a');
  const std::string after(70, 'b');
  write("clips/c.md", before + " xneedlex " + after + "\nsecond line\n");
  auto hits = search("needle");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].snippet, "..." + before.substr(before.size() - 28) + " xneedlex " +
                                 after.substr(0, 58) + "...");
}

TEST_F(SearchTest, SubstringInAnotherCaseIsCutAroundAsFound) {
  write("plans/p.md", "# Plan\nsomething about the index " + std::string(150, 'z') + "\n");
  auto hits = search("DEX");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].snippet, "...something about the index " + std::string(59, 'z') + "...");
}

TEST_F(SearchTest, UnderscoreIsASingleCharacterWildcard) {
  write("clips/c.md", "abXcd\n");
  EXPECT_THAT(hit_paths(search("ab_cd")), ElementsAre("clips/c.md"));
}

TEST_F(SearchTest, SubstringOfATitleFromTheFileNameFindsTheDocument) {
  write("clips/zebracrossing.md", "nothing else here\n");
  auto hits = search("bracross");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, "zebracrossing");
  EXPECT_EQ(hits[0].snippet, "nothing else here");
}

TEST_F(SearchTest, OrderedByActivityThenPathAndCutToLimit) {
  const std::string same = "2024-05-01T00:00:00+00:00";
  write("notes/manual/b.md", with_updated(same, "word\n"));
  write("notes/manual/a.md", with_updated(same, "word\n"));
  write("clips/new.md", with_updated("2024-06-01T00:00:00+00:00", "sword\n"));  // substring only
  write("plans/old.md", with_updated("2023-01-01T00:00:00+00:00", "word\n"));
  EXPECT_THAT(hit_paths(search("word")),
              ElementsAre("clips/new.md", "notes/manual/a.md", "notes/manual/b.md", "plans/old.md"));
  EXPECT_THAT(hit_paths(search("word", "all", 2)), ElementsAre("clips/new.md", "notes/manual/a.md"));
  EXPECT_THAT(hit_paths(search("word", "note", 1)), ElementsAre("notes/manual/a.md"));
  EXPECT_THAT(hit_paths(search("word", "plan")), ElementsAre("plans/old.md"));
}

bool same_hits(const std::vector<SearchHit>& a, const std::vector<SearchHit>& b) {
  auto fields = [](const SearchHit& h) {
    return std::tie(h.source_type, h.title, h.file_path, h.snippet, h.activity_at);
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const SearchHit& x, const SearchHit& y) { return fields(x) == fields(y); });
}

// The substring hits that the reindex's scan gives are the substring query's.
TEST_F(SearchTest, ScannedSubstringHitsEqualTheStoredTextQuery) {
  write("notes/manual/a.md", with_updated("2024-05-03T10:00:00+00:00", "# Alpha\nan Index of words\n"));
  write("notes/manual/b.md", with_updated("2024-05-03T10:00:00+00:00", "reindexing " + std::string(90, 'x') + " DEX\n"));
  write("clips/zebracrossing.md", "index card\n");
  write("plans/p.md", "# Plan\nnothing here\n");
  write("conversations/c.md", "搜索引擎 index\n");
  struct Case {
    const char* query;
    const char* type;
    uint64_t limit;
  };
  const Case cases[] = {{"dex", "all", 30},  {"DEX", "all", 30},     {"d_x", "all", 30},
                        {"dex", "note", 30}, {"dex", "all", 2},      {"bracross", "all", 30},
                        {"索引", "all", 30}, {"nothing", "plan", 30}, {"absent", "all", 30}};
  for (const auto& c : cases) {
    auto db = open_index(root_);
    ASSERT_TRUE(db.ok());
    ContentScan scan;
    scan.pattern = std::string("%") + c.query + "%";
    ASSERT_TRUE(reindex_all(*db, root_).ok());
    ASSERT_TRUE(scan_substrings(*db, scan).ok());
    ASSERT_TRUE(scan.data_version.has_value());
    auto scanned = run_search(*db, c.query, c.type, c.limit, &scan);
    auto stored = run_search(*db, c.query, c.type, c.limit);
    ASSERT_TRUE(scanned.ok() && stored.ok()) << c.query;
    EXPECT_FALSE(stored->empty() && std::string(c.query) != "absent") << c.query;
    EXPECT_TRUE(same_hits(*scanned, *stored)) << c.query;
    EXPECT_TRUE(same_hits(*scanned, search(c.query, c.type, c.limit))) << c.query;
  }
}

// The scan over the stored titles and texts finds exactly what SQLite's LIKE
// finds, on one connection and on several (more texts than one thread
// takes).
TEST_F(SearchTest, ScannedSubstringsAreThoseOfTheLikeQuery) {
  const char* const texts[] = {"an Index of words", "reindexing DEX",  "100% sure, 100 percent",
                               "a_b and axb",       "ÜNÏ and ünï",     "搜索引擎 index",
                               "under_score_name",  "plain",           "e",
                               "tab\there",         "percent % alone", "Straße STRASSE"};
  const char* const patterns[] = {"e",   "E",   "de",   "dex", "DEX",  "索引",
                                  "ünï", "ÜNÏ", "ß",    "d_x", "100%", "a_b",
                                  "%",   "_",   "%e%x", "r_e", "\t",   "absent"};
  for (int round = 0; round < 2; ++round) {
    // The second round runs with enough texts to be split over threads.
    const int copies = round == 0 ? 1 : 120;
    for (int copy = 0; copy < copies; ++copy) {
      for (size_t i = 0; i < std::size(texts); ++i) {
        write("clips/c" + std::to_string(copy) + "-" + std::to_string(i) + ".md", texts[i]);
      }
    }
    auto db = open_index(root_);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(reindex_all(*db, root_).ok());
    for (const char* query : patterns) {
      ContentScan scan;
      scan.pattern = std::string("%") + query + "%";
      ASSERT_TRUE(scan_substrings(*db, scan).ok()) << query;
      std::vector<int64_t> scanned(scan.matched.begin(), scan.matched.end());
      std::sort(scanned.begin(), scanned.end());
      auto like = db->prepare(
          "SELECT id FROM search_index_content WHERE c1 LIKE ?1 OR c2 LIKE ?1 ORDER BY id");
      ASSERT_TRUE(like.ok());
      ASSERT_TRUE(like->bind(1, scan.pattern).ok());
      std::vector<int64_t> expected;
      ASSERT_TRUE(like->each_row([&]() -> Status {
                        expected.push_back(like->integer(0).value());
                        return ok_status();
                      })
                      .ok());
      EXPECT_EQ(scanned, expected) << query << " round " << round;
      EXPECT_EQ(expected.empty(), std::string(query) == "absent") << query;
    }
  }
}

// Substring hits found through the trigram candidates are those of SQLite's
// LIKE over every title and text, ordered and cut alike, whether the
// candidates are few (looked up one by one) or many (the documents gone
// through in activity order).
TEST_F(SearchTest, CandidateSubstringHitsAreThoseOfTheLikeQuery) {
  const char* const texts[] = {"an Index of words", "reindexing DEX",  "100% sure, 100 percent",
                               "a_b and axb",       "ÜNÏ and ünï",     "搜索引擎 index",
                               "under_score_name",  "plain",           "e",
                               "tab\there",         "percent % alone", "Straße STRASSE",
                               // Words side by side, and apart.
                               "myfunction code",   "FUNCTION COde",   "function call, code",
                               "multi  space words", "sauber über ünï", "tail end "};
  constexpr int kCopies = 120;
  for (int copy = 0; copy < kCopies; ++copy) {
    for (size_t i = 0; i < std::size(texts); ++i) {
      const std::string rel = std::string(copy % 2 ? "clips/" : "notes/manual/") + "note-c" +
                              std::to_string(copy) + "-" + std::to_string(i) + ".md";
      write(rel, texts[i]);
      testing::set_mtime(root_ / rel, 1700000000 + (copy * 12 + static_cast<int>(i)) % 97);
    }
  }
  auto db = open_index(root_);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(reindex_all(*db, root_).ok());
  ASSERT_TRUE(add_all_pending_trigram_rows(*db).ok());
  // Titles are the file names: "ote-" is in every one of them.
  const char* const patterns[] = {"dex",  "DEX",   "ünï",    "ÜNÏ",      "Straße",  "STRASSE",
                                  "aße",  "100%",  "索引擎", "ab\there", "ind%x_n", "_nde",
                                  "ote-", "c11-1", "te-c1_", "axb%",     "absent",
                                  "function co", "UNCTION CO", "ction c", "tion code",
                                  "ndex of words", "x of w", "ulti  spa", "lti  spa",
                                  "über ünï", "ail end ", "tion c%de", "tion _o",
                                  "l, code", "ion call,"};
  struct Limit {
    const char* type;
    uint64_t limit;
  };
  const Limit limits[] = {{"all", 2000}, {"all", 5}, {"clip", 7}, {"note", 2000}};
  for (const char* query : patterns) {
    const auto match = trigram_match(query);
    ASSERT_TRUE(match.has_value()) << query;
    for (const auto& l : limits) {
      auto found = candidate_like_search(*db, *match, query, l.type, l.limit);
      ASSERT_TRUE(found.ok()) << query << ": " << found.error();
      auto expected = db->prepare(
          "SELECT d.file_path FROM search_index_content c JOIN documents d ON d.id = c.c0 "
          "WHERE (c.c1 LIKE ?1 OR c.c2 LIKE ?1) AND (?3 = 'all' OR d.source_type = ?3) "
          "ORDER BY d.activity_ts DESC, d.file_path ASC LIMIT ?2");
      ASSERT_TRUE(expected.ok());
      ASSERT_TRUE(expected->bind(1, std::string("%") + query + "%").ok());
      ASSERT_TRUE(expected->bind_count(2, l.limit).ok());
      ASSERT_TRUE(expected->bind(3, l.type).ok());
      std::vector<std::string> paths;
      ASSERT_TRUE(expected
                      ->each_row([&]() -> Status {
                        paths.emplace_back(expected->text(0).value());
                        return ok_status();
                      })
                      .ok());
      EXPECT_EQ(hit_paths(*found), paths) << query << " " << l.type << " " << l.limit;
      if (std::string(l.type) == "all") {
        EXPECT_EQ(paths.empty(), std::string(query) == "absent") << query;
      }
      auto like = like_search(*db, query, l.type, l.limit);
      ASSERT_TRUE(like.ok());
      EXPECT_TRUE(same_hits(*found, *like)) << query << " " << l.type << " " << l.limit;
    }
  }
  // Without a run of three characters between wildcards the trigrams narrow
  // nothing: such queries keep the scan.
  for (const char* query : {"e", "de", "a_b", "%e%x", "d_x", "ab%cd", "\t"}) {
    EXPECT_FALSE(trigram_match(query).has_value()) << query;
  }
}

// A substring too short for the trigrams is looked for newest document
// first and stops at what the page shows: a letter that most texts hold
// reads a few of them, not every text. Only when the newest documents do not
// fill the page (within 16 tries per row shown, at least 1,001) are all
// texts tested at once; the hits are those of the substring query over every
// text in each case (matches among the newest, few older ones, many older
// ones, none of a type, none at all).
std::atomic<int> g_scans{0};
void count_scan() { ++g_scans; }

TEST_F(SearchTest, ShortSubstringStopsAtWhatThePageShows) {
  // More documents on each side than the tries of a page of 8.
  constexpr int kEach = 1100;
  for (int i = 0; i < kEach; ++i) {
    const std::string old_rel = "notes/manual/old-" + std::to_string(i) + ".md";
    write(old_rel, "alpha aqzb beta\n");
    testing::set_mtime(root_ / old_rel, 1600000000 + i);
    const std::string new_rel = "clips/new-" + std::to_string(i) + ".md";
    write(new_rel, "the plain gamma words\n" + std::string(i % 400 == 5 ? "axwb\n" : ""));
    testing::set_mtime(root_ / new_rel, 1650000000 + i);
  }
  auto db = open_index(root_);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(reindex_all(*db, root_).ok());
  set_text_scan_hook(count_scan);
  struct Case {
    const char* query;
    const char* type;
    uint64_t limit;
    int scans;
    bool found;
  };
  const Case cases[] = {
      {"e", "all", 8, 0, true},      {"e", "clip", 5, 0, true},  {"E", "all", 8, 0, true},
      {"xw", "all", 8, 1, true},     {"qz", "all", 8, 1, true},  {"qz", "clip", 8, 1, false},
      {"qz", "all", 1200, 0, true},  {"ab", "all", 8, 1, false},
  };
  for (const auto& c : cases) {
    g_scans = 0;
    const std::vector<SearchHit> found = search(c.query, c.type, c.limit);
    EXPECT_EQ(g_scans.load(), c.scans) << c.query << " " << c.type << " " << c.limit;
    auto expected = like_search(*db, c.query, c.type, c.limit);
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(hit_paths(found), hit_paths(*expected)) << c.query << " " << c.type << " " << c.limit;
    EXPECT_EQ(!found.empty(), c.found) << c.query << " " << c.type << " " << c.limit;
  }
  set_text_scan_hook(nullptr);
}

// A commit by another connection after the reindex may change the stored
// texts: the substring query then reads them.
TEST_F(SearchTest, ScanIsNotUsedAfterAnotherConnectionCommitted) {
  write("notes/manual/a.md", "plain words\n");
  auto db = open_index(root_);
  ASSERT_TRUE(db.ok());
  ContentScan scan;
  // Short enough for the scan: longer literals are found through trigrams.
  scan.pattern = "%ep%";
  ASSERT_TRUE(reindex_all(*db, root_).ok());
  ASSERT_TRUE(scan_substrings(*db, scan).ok());
  ASSERT_TRUE(scan.matched.empty());
  auto other = open_index(root_);
  ASSERT_TRUE(other.ok());
  const std::string update = "UPDATE search_index SET content = 'zephyrine' WHERE doc_id = '" +
                             sha256_hex("notes/manual/a.md") + "'";
  ASSERT_TRUE(other->exec(update.c_str()).ok());
  auto hits = run_search(*db, "ep", "all", 30, &scan);
  ASSERT_TRUE(hits.ok()) << hits.error();
  EXPECT_THAT(hit_paths(*hits), ElementsAre("notes/manual/a.md"));
}

// The full-text hits are the rows of the plain join of the full-text matches
// with their documents, ordered by activity and path and cut, whichever way
// the matches are looked up (one by one when few, down the activity index
// when many).
TEST_F(SearchTest, FullTextHitsAreThoseOfThePlainJoin) {
  for (int i = 0; i < 1200; ++i) {
    const std::string rel = std::string(i % 3 == 0 ? "clips/" : "notes/manual/") + "f" +
                            std::to_string(i) + ".md";
    std::string text = i % 4 == 0 ? "common and rare words\n" : "only the common word\n";
    if (i % 5 == 0) text = with_updated("2024-0" + std::to_string(1 + i % 9) + "-01T00:00:00Z", text);
    write(rel, text);
    testing::set_mtime(root_ / rel, 1700000000 + i % 7);
  }
  auto db = open_index(root_);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(reindex_all(*db, root_).ok());
  struct Case {
    const char* query;
    const char* type;
    uint64_t limit;
  };
  const Case cases[] = {{"common", "all", 30}, {"common", "clip", 7},  {"rare", "all", 30},
                        {"rare", "note", 400}, {"common", "plan", 30}, {"common", "all", 0},
                        {"common OR rare", "all", 1300}};
  for (const auto& c : cases) {
    auto expected = testing::query_rows(
        *db, std::string("SELECT d.source_type, d.title, d.file_path, "
                         "snippet(search_index, 2, '**', '**', '...', 20) as snip, d.activity_at "
                         "FROM search_index si JOIN documents d ON d.id = si.doc_id "
                         "WHERE search_index MATCH '") +
                 c.query + "' AND ('" + c.type + "' = 'all' OR d.source_type = '" + c.type +
                 "') ORDER BY d.activity_ts DESC, d.file_path ASC LIMIT " + std::to_string(c.limit));
    auto hits = fts_search(*db, c.query, c.type, c.limit);
    ASSERT_TRUE(hits.ok()) << hits.error();
    // The snippets show the text after the front matter.
    for (auto& row : expected) {
      const size_t front = row.find("|---\nupdated: ");
      if (front != std::string::npos) row.erase(front + 1, row.find("\n---\n", front) + 5 - front - 1);
    }
    std::vector<std::string> actual;
    for (const auto& h : *hits) {
      actual.push_back(h.source_type + "|" + h.title + "|" + h.file_path + "|" + h.snippet + "|" +
                       h.activity_at);
    }
    EXPECT_EQ(actual, expected) << c.query << " " << c.type << " " << c.limit;
  }
}

// A word in nearly every document costs a search about what its page of
// hits costs: the statements it runs neither count every match nor gather
// every candidate, so four times the matches take about the same work.
TEST_F(SearchTest, CommonWordWorkDoesNotGrowWithItsMatches) {
  auto db = open_index(root_);
  ASSERT_TRUE(db.ok());
  int written = 0;
  // Older documents than the ones before: the page of hits stays the same.
  auto add_documents = [&](int count) {
    for (int i = 0; i < count; ++i, ++written) {
      const std::string rel = "notes/manual/n" + std::to_string(written) + ".md";
      write(rel, "the common word, and commonplace words\n");
      testing::set_mtime(root_ / rel, 1700000000 - written);
    }
    ASSERT_TRUE(reindex_all(*db, root_).ok());
    ASSERT_TRUE(add_all_pending_trigram_rows(*db).ok());
    // Each full-text lookup probes every segment of its table, through
    // statements of the full-text module that count here too: with as many
    // segments at both sizes, what is left to grow is the work per match.
    ASSERT_TRUE(db->exec("INSERT INTO search_index(search_index) VALUES('optimize');"
                         "INSERT INTO search_trigrams(search_trigrams) VALUES('optimize')")
                    .ok());
  };
  // Virtual machine instructions run on the connection while searching.
  auto work_of = [&](const char* query) {
    uint64_t steps = 0;
    sqlite3_progress_handler(
        db->get(), 1, [](void* counter) { return ++*static_cast<uint64_t*>(counter), 0; }, &steps);
    auto hits = run_search(*db, query, "all", 30);
    sqlite3_progress_handler(db->get(), 0, nullptr, nullptr);
    EXPECT_TRUE(hits.ok()) << hits.error();
    EXPECT_EQ(hits.value_or({}).size(), 30u);
    return steps;
  };
  add_documents(1500);
  const uint64_t word = work_of("common");
  const uint64_t substring = work_of("ommonpl");
  add_documents(4500);
  EXPECT_LT(work_of("common"), word * 3 / 2) << "full-text and substring";
  EXPECT_LT(work_of("ommonpl"), substring * 3 / 2) << "substring only";
}

// Documents written straight into the index (no files), newest last.
class IndexRows {
 public:
  explicit IndexRows(SqliteDb& db) : db_(db) {}
  void add(const std::string& text, int64_t ts, const std::string& type = "note") {
    const std::string path = (type == "clip" ? "clips/d" : "notes/manual/d") +
                             std::to_string(written_++) + ".md";
    // The activity text orders as the instant does.
    std::string at = std::to_string(ts);
    at.insert(0, 20 - at.size(), '0');
    const IndexedDocument doc{.file_path = path, .source_type = type, .title = "d",
                              .content = text, .created_at = "2024-01-01", .activity_at = at,
                              .activity_ts = ts};
    ASSERT_TRUE(upsert_document(db_, doc).ok());
  }
  // Each full-text lookup probes every segment of its table: the same
  // segments whatever was written, so that what is left is the work per row.
  void merge_segments() {
    ASSERT_TRUE(db_.exec("INSERT INTO search_index(search_index) VALUES('optimize');"
                         "INSERT INTO search_trigrams(search_trigrams) VALUES('optimize')")
                    .ok());
  }

 private:
  SqliteDb& db_;
  int written_ = 0;
};

// Virtual machine instructions run on `db` by one search.
uint64_t search_work(SqliteDb& db, const char* query, std::vector<SearchHit>* hits = nullptr) {
  uint64_t steps = 0;
  sqlite3_progress_handler(
      db.get(), 1, [](void* counter) { return ++*static_cast<uint64_t*>(counter), 0; }, &steps);
  auto found = run_search(db, query, "all", 8);
  sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
  EXPECT_TRUE(found.ok()) << query << ": " << found.error();
  if (hits) *hits = found.value_or({});
  return steps;
}

// A word that many documents hold, all of them old, and a literal whose
// words many documents hold apart but one holds in that order, cost a
// search what their matches and candidates cost, however many newer
// documents stand before them: the walk down the newest documents stops at
// the count's bound, and the matches (or the candidates, each tested) are
// ordered instead. The next keystroke of the literal tests only what the
// last one matched, until the index changes. (The literal's words are
// joined by a dot: joined by a space, the space grams alone would find the
// one document.)
TEST_F(SearchTest, MatchesOnlyInOldDocumentsCostWhatTheyCountNotTheNewerDocuments) {
  auto db = open_index(root_);
  ASSERT_TRUE(db.ok());
  IndexRows rows(*db);
  // More than the count's bound for a page of 8 (1,001), fewer than a
  // thread's share of a test on several connections.
  for (int i = 0; i < 1010; ++i) {
    rows.add(i == 3 ? "oldword alpha.beta\n" : "oldword alpha.gamma\nzeta.beta\n", 1000 + i);
  }
  int64_t ts = 100000;
  auto add_newer = [&](int count) {
    for (int i = 0; i < count; ++i) rows.add("plain newer words\n", ts++);
    rows.merge_segments();
  };
  auto expected_like = [&](const char* query) {
    auto like = like_search(*db, query, "all", 8);
    EXPECT_TRUE(like.ok());
    return hit_paths(like.value_or({}));
  };
  add_newer(1500);
  std::vector<SearchHit> hits;
  const uint64_t word = search_work(*db, "oldword", &hits);
  EXPECT_EQ(hits.size(), 8u);
  const uint64_t literal = search_work(*db, "alpha.be", &hits);
  EXPECT_EQ(hit_paths(hits), expected_like("alpha.be"));
  ASSERT_EQ(hits.size(), 1u);

  add_newer(4500);
  EXPECT_LT(search_work(*db, "oldword", &hits), word * 3 / 2) << "full-text matches";
  auto fts = testing::query_rows(
      *db, "SELECT d.file_path FROM search_index si JOIN documents d ON d.id = si.doc_id "
           "WHERE search_index MATCH 'oldword' ORDER BY d.activity_ts DESC, d.file_path ASC "
           "LIMIT 8");
  EXPECT_EQ(hit_paths(hits), fts);
  const uint64_t literal_again = search_work(*db, "alpha.be", &hits);
  EXPECT_LT(literal_again, literal * 3 / 2) << "substring candidates";
  EXPECT_EQ(hit_paths(hits), expected_like("alpha.be"));

  // The next keystroke: only the one row "alpha.be" matched is tested.
  const uint64_t next = search_work(*db, "alpha.bet", &hits);
  EXPECT_LT(next, literal_again / 4);
  EXPECT_EQ(hit_paths(hits), expected_like("alpha.bet"));
  ASSERT_EQ(hits.size(), 1u);
  // Written since: what was kept no longer answers.
  rows.add("a newer alpha.beta\n", ts++);
  (void)search_work(*db, "alpha.bet", &hits);
  EXPECT_EQ(hit_paths(hits), expected_like("alpha.bet"));
  EXPECT_EQ(hits.size(), 2u);
}

std::vector<uint64_t> g_rows_read;
void note_rows_read(uint64_t rows) { g_rows_read.push_back(rows); }

// Whatever its length, a search whose matches the newest documents hold
// reads at most what its page shows and the count's bound in each of its
// two hit queries (documents tried, candidates tested, matches joined);
// matches only among older documents add what they count, and a literal too
// short for the trigrams that the newest documents do not hold adds a test
// of every text. Words that every document holds, but none side by side as
// the literal has them, are no candidates at all.
TEST_F(SearchTest, EachHitQueryReadsAtMostThePageAndTheCountBound) {
  auto db = open_index(root_);
  ASSERT_TRUE(db.ok());
  IndexRows rows(*db);
  constexpr int kOld = 1200;
  constexpr int kNew = 2500;
  for (int i = 0; i < kOld; ++i) rows.add("an older quokka lives here\n", 1000 + i);
  for (int i = 0; i < kNew; ++i) {
    rows.add("the common words of commonplace notes\nthe function call, then code\n" +
                 std::string(i % 500 == 7 ? "zephyrine\n" : ""),
             100000 + i, i % 2 ? "clip" : "note");
  }
  rows.merge_segments();
  set_search_rows_hook(note_rows_read);
  struct Case {
    const char* query;
    uint64_t limit;
    // Rows a hit query may read besides the page and the bound.
    uint64_t more;
  };
  const Case cases[] = {
      {"o", 8, 0},         {"on", 31, 0},           {"omm", 8, 0},         {"common", 8, 0},
      {"common", 31, 0},   {"commonpl", 8, 0},      {"words of", 31, 0},   {"zephyrine", 8, 0},
      {"ephyri", 8, 0},    {"common words", 8, 0},  {"absent", 8, 0},      {"quokka", 8, kOld},
      {"uokk", 8, kOld},   {"qk", 8, kOld + kNew},  {"function co", 8, 0},
      {"function code", 8, 0},
  };
  for (const auto& c : cases) {
    g_rows_read.clear();
    auto hits = run_search(*db, c.query, "all", c.limit);
    ASSERT_TRUE(hits.ok()) << c.query << ": " << hits.error();
    const uint64_t bound = std::max<uint64_t>(1001, c.limit * 16);
    uint64_t most = 0;
    for (const uint64_t read : g_rows_read) most = std::max(most, read);
    EXPECT_FALSE(g_rows_read.empty()) << c.query;
    EXPECT_LE(most, c.limit + bound + c.more) << c.query << " limit " << c.limit;
    const std::string query = c.query;
    EXPECT_EQ(hits->empty(), query == "absent" || query == "qk" || query == "function co")
        << c.query;
  }
  set_search_rows_hook(nullptr);
}

TEST_F(SearchTest, TextThatIsNoFullTextQueryIsSearchedTermByTerm) {
  write("notes/manual/index.md", "# Index\n\nsee index.md and the C++ notes; open \"quotes\"\n");
  write("notes/manual/other.md", "# Other\n\nalpha only here, nosuch word\n");
  struct Case {
    const char* query;
    std::vector<std::string> paths;
    const char* snippet_part;  // a full-text snippet marks its tokens
  };
  const Case cases[] = {
      // FTS5 cannot read these: each term is searched for as a phrase.
      {"index.md", {"notes/manual/index.md"}, "**index.md**"},
      {"C++", {"notes/manual/index.md"}, "**C**++"},
      {"\"open", {"notes/manual/index.md"}, "**open**"},
      {"nosuch: word", {"notes/manual/other.md"}, "**nosuch** **word**"},
      {"see   index.md\tnotes", {"notes/manual/index.md"}, "**see** **index.md**"},
      // Queries that parse keep FTS5's syntax.
      {"alpha OR open", {"notes/manual/index.md", "notes/manual/other.md"}, "**"},
      {"alph*", {"notes/manual/other.md"}, "**alpha**"},
      {"alpha NOT nosuch", {}, ""},
  };
  for (const auto& c : cases) {
    auto hits = search_documents(root_, c.query, "all", 10);
    ASSERT_TRUE(hits.ok()) << c.query << ": " << hits.error();
    auto paths = hit_paths(*hits);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, c.paths) << c.query;
    if (!hits->empty()) {
      EXPECT_THAT((*hits)[0].snippet, HasSubstr(c.snippet_part)) << c.query;
    }
  }
}

TEST_F(SearchTest, QueryLongerThan4096BytesIsRefused) {
  write("notes/manual/a.md", std::string(4096, 'a') + "\n");
  auto longest = search_documents(root_, std::string(4096, 'a'), "all", 10);
  ASSERT_TRUE(longest.ok()) << longest.error();
  EXPECT_EQ(hit_paths(*longest), std::vector<std::string>{"notes/manual/a.md"});
  for (size_t size : {size_t{4097}, size_t{10} << 20}) {
    auto hits = search_documents(root_, std::string(size, 'a'), "all", 10);
    ASSERT_FALSE(hits.ok());
    EXPECT_THAT(hits.error(), StartsWith("Search query is too long")) << size;
  }
}

TEST_F(SearchTest, FileThatIsNotUtf8LeavesEverySearchAnswering) {
  write("notes/scratch/blob.md", "\x89PNG\r\n\x1a\n\0\xc3\x28 x needle\n"s);
  write("notes/manual/a.md", "# A\n\nx marks a needle\n");
  for (const char* query : {"x", "needle", "nee"}) {
    EXPECT_EQ(hit_paths(search(query)), std::vector<std::string>{"notes/manual/a.md"}) << query;
  }
  // Found by its file name, with nothing of its bytes in the snippet.
  auto hits = search("blob");
  ASSERT_EQ(hit_paths(hits), std::vector<std::string>{"notes/scratch/blob.md"});
  EXPECT_EQ(hits[0].title, "blob");
  EXPECT_EQ(hits[0].snippet, "");
}

TEST_F(SearchTest, BlankQueryHasNoHits) {
  write("notes/manual/a.md", "# A\n\nsome text\n");
  auto db = open_index(root_);
  ASSERT_TRUE(db.ok());
  for (const char* query : {"", " ", "\t\n", "\u3000"}) {
    EXPECT_TRUE(search(query).empty()) << query;
    auto hits = run_search(*db, query, "all", 10);
    ASSERT_TRUE(hits.ok()) << query << ": " << hits.error();
    EXPECT_TRUE(hits->empty()) << query;
  }
}

// Words "w{first}" to "w{last}", a blank between them.
std::string words(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) out += (i > first ? " w" : "w") + std::to_string(i);
  return out;
}

TEST_F(SearchTest, FullTextSnippetStartsOnTheLineOfTheFirstMatch) {
  std::string repeated;
  for (int i = 0; i < 30; ++i) repeated += "größe ";
  std::string tail;
  for (int i = 0; i < 30; ++i) tail += " straße";
  // Many later matches do not move the window off the first one.
  std::string later;
  for (int i = 0; i < 2000; ++i) later += " " + words(0, 30) + " needle";
  struct Case {
    const char* name;
    std::string text;
    std::string snippet;
  };
  const Case cases[] = {
      {"start", "needle " + words(1, 99) + "\n", "**needle** " + words(1, 19) + "..."},
      {"middle", words(0, 49) + " needle " + words(51, 99) + "\n",
       "..." + words(45, 49) + " **needle** " + words(51, 64) + "..."},
      {"end", words(0, 98) + " needle\n", "..." + words(94, 98) + " **needle**\n"},
      {"two matches", words(0, 49) + " needle needle " + words(52, 99),
       "..." + words(45, 49) + " **needle** **needle** " + words(52, 64) + "..."},
      {"short", "a needle here\n", "a **needle** here\n"},
      {"multibyte", repeated + "needle" + tail,
       "..." + repeated.substr(25 * std::string("größe ").size()) + "**needle**" +
           tail.substr(0, 14 * std::string(" straße").size()) + "..."},
      {"far", words(0, 999) + " needle" + later, "..." + words(995, 999) + " **needle** " + words(0, 13) + "..."},
      {"later line", words(0, 9) + "\n" + words(10, 12) + " needle\n" + words(14, 60),
       "..." + words(10, 12) + " **needle**\n" + words(14, 29) + "..."},
  };
  for (const auto& c : cases) {
    write("notes/manual/doc.md", c.text);
    auto hits = search("needle");
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].snippet, c.snippet) << c.name;
  }
  // A match in the title alone: the text's first tokens.
  std::filesystem::remove(root_ / "notes/manual/doc.md");
  write("notes/manual/needle.md", words(0, 99));
  auto hits = search("needle");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].snippet, words(0, 19) + "...");
}

class FolderPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::move(open_index(home_.data_dir())).value();
    add("notes/manual/n1.md", "note", "2024-01-01", 100);
    add("notes/manual/n2.md", "note", "2024-01-02", 300);
    add("notes/scratch/n3.md", "note", "2024-01-03", 200);
    add("notes/daily/n4.md", "note", "2024-01-04", 300);
    add("notes/n5.md", "note", "2024-01-05", 50);
    add("notesX/n6.md", "note", "2024-01-06", 999);
    add("clips/c1.md", "clip", "2024-01-07", 10);
  }
  void add(const std::string& path, const std::string& type, const std::string& created,
           int64_t ts) {
    IndexedDocument doc{.file_path = path, .source_type = type, .title = path, .content = path,
                        .created_at = created, .activity_at = "at", .activity_ts = ts};
    ASSERT_TRUE(upsert_document(db_, doc).ok());
  }
  FolderPage page(const std::string& folder, uint64_t offset, uint64_t size) {
    auto result = list_folder_page(db_, folder, offset, size);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.value_or({});
  }

  testing::TempHome home_;
  SqliteDb db_;
};

TEST_F(FolderPageTest, PagesAndCounts) {
  auto first = page("notes", 0, 2);
  EXPECT_EQ(first.total, 5u);
  EXPECT_THAT(first.entries,
              ElementsAre(std::pair<std::string, int64_t>{"notes/daily/n4.md", 300},
                          std::pair<std::string, int64_t>{"notes/manual/n2.md", 300}));
  auto second = page("/notes/", 2, 2);
  EXPECT_THAT(second.entries,
              ElementsAre(std::pair<std::string, int64_t>{"notes/scratch/n3.md", 200},
                          std::pair<std::string, int64_t>{"notes/manual/n1.md", 100}));
  EXPECT_EQ(page("notes", 4, 2).entries.size(), 1u);
  auto past = page("notes", 10, 2);
  EXPECT_TRUE(past.entries.empty());
  EXPECT_EQ(past.total, 5u);
  EXPECT_EQ(page("notes/manual", 0, 10).total, 2u);
  EXPECT_EQ(page("clips", 0, 10).total, 1u);
  // A folder without a source type, and wildcard characters that must not widen.
  EXPECT_EQ(page("favorites", 0, 10).total, 0u);
  EXPECT_EQ(page("note_", 0, 10).total, 0u);
  EXPECT_EQ(page("%", 0, 10).total, 0u);
}

TEST_F(FolderPageTest, RecentConversationsApplyTheDateCut) {
  const auto today = local_date_text(now());
  const auto yesterday = local_date_text(now() - std::chrono::hours(24));
  const auto old = local_date_text(now() - std::chrono::hours(24 * 10));
  add("conversations/today.md", "conversation", today + "T08:00:00+00:00", 1);
  add("conversations/yesterday.md", "conversation", yesterday, 1);
  add("conversations/old.md", "conversation", old, 1);
  add("conversations/letter.md", "conversation", "meeting", 1);
  add("notes/today.md", "note", today, 1);

  auto zero = recent_conversations_since(db_, 10, 0);
  ASSERT_TRUE(zero.ok()) << zero.error();
  EXPECT_THAT(hit_paths(*zero), ElementsAre("conversations/letter.md", "conversations/today.md"));
  EXPECT_EQ((*zero)[1].activity_at, today + "T08:00:00+00:00");
  EXPECT_EQ((*zero)[1].snippet, "");
  EXPECT_EQ((*zero)[1].source_type, "conversation");

  auto three = recent_conversations_since(db_, 2, 3);
  ASSERT_TRUE(three.ok());
  EXPECT_THAT(hit_paths(*three), ElementsAre("conversations/letter.md", "conversations/today.md"));
  auto all = recent_conversations_since(db_, 10, 4'000'000'000u);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 4u);
}

TEST(QueryRecentConversations, ReindexesFirst) {
  testing::TempHome home;
  const auto today = local_date_text(now());
  testing::write_file(home.data_dir() / "conversations" / (today + "-001.md"), "# Today\n");
  testing::write_file(home.data_dir() / "notes/manual/a.md", "# Not a conversation\n");
  auto hits = query_recent_conversations(home.data_dir(), 10, 1);
  ASSERT_TRUE(hits.ok()) << hits.error();
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].title, "Today");
  EXPECT_EQ((*hits)[0].activity_at, today);
}

}  // namespace
}  // namespace penlore
