#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "command_call.h"
#include "git_fixtures.h"
#include "index_fixture.h"
#include "lib/events.h"
#include "lib/thread_guard.h"
#include "commands/search/quick_search.h"
#include "commands/search/search.h"
#include "commands/search/search_activity.h"
#include "storage/index/database_queries.h"
#include "storage/index/database.h"
#include "storage/files/document_time.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/title_rows.h"
#include "temp_home.h"
#include "utils/datetime.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::command_error;
using testing::command_result;

class SearchCommandsTest : public ::testing::Test {
 protected:
  void write(const std::string& rel, const std::string& text, int64_t mtime = 1714000000) {
    testing::write_file(root / rel, text);
    testing::set_mtime(root / rel, mtime);
  }

  // Registers a keeper that vouches for every row once its full pass is done
  // (its drain follows no change: the test writes what changes).
  std::shared_ptr<IndexKeeper> vouching_keeper(SqliteDb& db) {
    auto keeper = std::make_shared<IndexKeeper>(root, [](IndexKeeper&) {});
    register_index_keeper(keeper);
    EXPECT_TRUE(keeper->full_reindex(db).ok());
    EXPECT_TRUE(keeper->trusted());
    return keeper;
  }

  static std::vector<std::string> paths(const Json& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r["file_path"].get<std::string>());
    return out;
  }

  testing::TempHome home;
  fs::path root = home.data_dir();
};

TEST_F(SearchCommandsTest, EveryCommandNeedsTheDataDirectory) {
  EXPECT_EQ(command_error("search_all", {{"query", "x"}}), "Penlore not initialized");
  EXPECT_EQ(command_error("recent_conversations"), "Penlore not initialized");
  EXPECT_EQ(command_error("fuzzy_search_files", {{"query", "x"}}), "Penlore not initialized");
  EXPECT_EQ(command_error("reindex"), "Penlore not initialized");
  EXPECT_FALSE(fs::exists(root));
}

TEST_F(SearchCommandsTest, SearchAllDefaultsFiltersAndLimits) {
  for (int i = 0; i < 23; ++i) write(fmt::format("notes/manual/n{:02}.md", i), "# N\n\nA needle here.\n", 1714000000 + i);
  write("clips/c.md", "a needle clip\n");

  Json all = command_result("search_all", {{"query", "needle"}, {"typeFilter", nullptr}, {"limit", nullptr}});
  EXPECT_EQ(all.size(), 20u);

  Json clips = command_result("search_all", {{"query", "needle"}, {"typeFilter", "clip"}});
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(json_text(clips[0]).substr(0, 15), "{\"source_type\":");
  EXPECT_EQ(clips[0]["source_type"], "clip");
  EXPECT_EQ(clips[0]["file_path"], "clips/c.md");
  // The keys, in order, and the marked snippet of a full-text hit.
  std::vector<std::string> keys;
  for (const auto& [key, value] : clips[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"source_type", "title", "file_path", "snippet", "date"}));
  EXPECT_NE(clips[0]["snippet"].get<std::string>().find("**needle**"), std::string::npos)
      << clips[0]["snippet"];

  EXPECT_EQ(command_result("search_all", {{"query", "needle"}, {"typeFilter", ""}}), Json::array());
  EXPECT_EQ(command_result("search_all", {{"query", "needle"}, {"limit", 0}}), Json::array());
  EXPECT_EQ(command_result("search_all", {{"query", "needle"}, {"limit", 3}}).size(), 3u);
}

TEST_F(SearchCommandsTest, SearchAllOrdersByEachFilesActivityTime) {
  // Front-matter time wins over the modification time; equal times keep the
  // index order (newest first, then path).
  write("notes/manual/old-mtime.md", "---\nupdated: 2030-01-01T00:00:00+00:00\n---\nneedle\n", 1000);
  write("notes/manual/b.md", "needle b\n", 1714000000);
  write("notes/manual/a.md", "needle a\n", 1714000000);
  write("notes/manual/oldest.md", "needle oldest\n", 1600000000);
  Json results = command_result("search_all", {{"query", "needle"}});
  EXPECT_EQ(paths(results), (std::vector<std::string>{"notes/manual/old-mtime.md", "notes/manual/a.md",
                                                      "notes/manual/b.md", "notes/manual/oldest.md"}));
  EXPECT_EQ(results[0]["date"], timestamp_text(std::chrono::sys_days(std::chrono::year{2030} / 1 / 1)));
}

TEST_F(SearchCommandsTest, HitsAreDatedByTheirRowsUnlessTheirFilesChanged) {
  write("notes/manual/kept.md", "---\nupdated: 2030-01-01T00:00:00+00:00\n---\nneedle\n");
  write("notes/manual/changed.md", "needle changed\n");
  write("notes/manual/gone.md", "needle gone\n");
  auto rows = search_documents(root, "needle", "all", 10);
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  for (SearchHit& row : *rows) {
    // A row that says another time than its file: shown as it stands, so
    // the unchanged file was not read.
    if (row.file_path == "notes/manual/kept.md") row.activity_ts = 86'400'000;
  }
  write("notes/manual/changed.md", "---\nupdated: 2031-01-01T00:00:00+00:00\n---\nneedle\n");
  fs::remove(root / "notes/manual/gone.md");

  std::map<std::string, std::string> dates;
  for (const auto& result : rows_to_search_results(root, *rows)) dates[result.file_path] = result.date;
  EXPECT_EQ(dates["notes/manual/kept.md"], timestamp_text(TimePoint(std::chrono::hours(24))));
  EXPECT_EQ(dates["notes/manual/changed.md"],
            timestamp_text(std::chrono::sys_days(std::chrono::year{2031} / 1 / 1)));
  EXPECT_EQ(dates["notes/manual/gone.md"], timestamp_text(TimePoint{}));
}

TEST_F(SearchCommandsTest, BlankQueryAnswersAnEmptyList) {
  write("notes/manual/a.md", "text\n");
  for (const char* query : {"", "   "}) {
    EXPECT_EQ(command_result("search_all", {{"query", query}}), Json::array()) << query;
  }
}

TEST_F(SearchCommandsTest, SearchAllPassesTheIndexErrorOn) {
  write("notes/manual/a.md", "text\n");
  std::string error = command_error("search_all", {{"query", std::string(4097, 'q')}});
  EXPECT_EQ(error.rfind("Search query is too long", 0), 0u) << error;
}

TEST_F(SearchCommandsTest, RecentConversationsKeepsItsDayWindowAndEmptySnippets) {
  const std::string today = local_date_text(now());
  const std::string long_ago = local_date_text(now() - std::chrono::hours(24 * 40));
  write("conversations/" + today + "-new.md", "---\ncreated: " + today + "T08:00:00\n---\n# New chat\n");
  write("conversations/" + long_ago + "-old.md", "---\ncreated: " + long_ago + "T08:00:00\n---\n# Old chat\n");
  write("notes/manual/" + today + "-note.md", "# A note, not a conversation\n");

  Json recent = command_result("recent_conversations");
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0]["file_path"], "conversations/" + today + "-new.md");
  EXPECT_EQ(recent[0]["snippet"], "");
  EXPECT_EQ(recent[0]["source_type"], "conversation");

  EXPECT_EQ(command_result("recent_conversations", {{"days", 60}}).size(), 2u);
  EXPECT_EQ(command_result("recent_conversations", {{"days", 0}}).size(), 1u);
  EXPECT_EQ(command_result("recent_conversations", {{"days", 60}, {"limit", 1}}).size(), 1u);
}

TEST_F(SearchCommandsTest, ReindexAnswersABareCount) {
  testing::write_fixture(root);
  auto answer = testing::call_command("reindex");
  ASSERT_TRUE(answer.ok) << json_text(answer.value);
  EXPECT_EQ(json_text(answer.value), std::to_string(testing::kFixtureIndexedCount));
}

TEST_F(SearchCommandsTest, QuickSearchTypesTitlesAndSkipsMetadata) {
  write("conversations/talk.md", "# Talk about sync\n");
  write("clips/c1.md", "no heading, sync in the body only\n");
  write("plans/sync-plan.md", "# # Plan\n");
  write("claude-config/CLAUDE.md", "# sync rules\n");
  write("cursor-config/rules-sync.md", "text\n");
  write("imports/sync.pdf.md", "#not a heading\n  # indented\n");
  write("favorites/items/sync.md", "# \n");
  write(".metadata/sync.md", "# sync\n");
  write("notes/manual/x.metadata-sync.md", "# sync\n");
  write("notes/manual/SYNC.MD", "# sync\n");
  write("notes/manual/unrelated.md", "# Unrelated\n");

  Json results = command_result("fuzzy_search_files", {{"query", "SYNC"}, {"limit", 100}});
  std::map<std::string, std::pair<std::string, std::string>> by_path;  // type, title
  for (const auto& r : results) {
    by_path[r["file_path"]] = {r["source_type"], r["title"]};
    EXPECT_EQ(r["snippet"], fs::path(r["file_path"].get<std::string>()).stem().string());
    EXPECT_FALSE(r["date"].get<std::string>().empty());
  }
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"conversations/talk.md", {"conversation", "Talk about sync"}},
      {"plans/sync-plan.md", {"plan", "Plan"}},
      {"claude-config/CLAUDE.md", {"config", "sync rules"}},
      {"cursor-config/rules-sync.md", {"note", "rules-sync"}},
      {"imports/sync.pdf.md", {"import", "sync.pdf"}},
      {"favorites/items/sync.md", {"note", ""}},
  };
  EXPECT_EQ(by_path, expected);
}

TEST_F(SearchCommandsTest, QuickSearchStopsAtItsLimitAndSortsNewestFirst) {
  for (int i = 0; i < 15; ++i) write(fmt::format("notes/manual/n{:02}.md", i), "# Note\n", 1714000000 + i);
  EXPECT_EQ(command_result("fuzzy_search_files", {{"query", ""}}).size(), 10u);
  Json five = command_result("fuzzy_search_files", {{"query", "note"}, {"limit", 5}});
  ASSERT_EQ(five.size(), 5u);
  for (size_t i = 1; i < five.size(); ++i) {
    EXPECT_GE(five[i - 1]["date"].get<std::string>(), five[i]["date"].get<std::string>());
  }
  EXPECT_EQ(command_result("fuzzy_search_files", {{"query", "note"}, {"limit", 0}}).size(), 1u);
  EXPECT_EQ(command_result("fuzzy_search_files", {{"query", "nothing matches"}, {"limit", 0}}).size(), 0u);
}

// The quick search takes titles and times from the index rows that are still
// their files', and reads the other files: its answers are those of the walk
// that reads every file, before and after files changed behind the index,
// and with a keeper that vouches for the rows.
TEST_F(SearchCommandsTest, QuickSearchFromTheIndexAnswersAsReadingEveryFile) {
  write("conversations/2024-05/talk.md", "---\ndate: 2024-05-02T10:00:00+02:00\n---\n# Talk\n");
  write("notes/manual/plain.md", "no heading at all\n");
  write("notes/manual/twice.md", "# # Twice\n# Second\n", 1714000100);
  write("notes/manual/crlf.md", "intro\r\n# Crlf title\r\nbody\r\n");
  write("notes/manual/UPPER.MD", "# Upper\n");
  write("clips/2024-05-01/c.md", "# Clip note\n", 1714000200);
  write("plans/p.md", "---\nupdated: 2024-06-01T08:00:00+00:00\n---\n# Plan note\n");
  write("favorites/items/f.md", "# Favorite note\n");
  write("top.md", "# Top note\n");
  write("notes/loose-note.md", "# Outside the indexed folders\n");
  write("notes/manual/bytes-note.md", "# \xff\xfe not text\n");
  write(".metadata/m.md", "# Hidden note\n");
  write("notes/manual/.metadata/deep.md", "# Hidden note\n");
  fs::create_symlink(root / "notes/manual/plain.md", root / "notes/manual/link.md");

  const std::vector<std::pair<std::string, uint64_t>> queries = {
      {"", 100}, {"note", 100}, {"NOTE", 2}, {"twice", 10}, {"crlf", 10}, {"", 3}};
  auto answers = [&] {
    std::vector<Json> out;
    for (const auto& [query, limit] : queries) {
      out.push_back(command_result("fuzzy_search_files", {{"query", query}, {"limit", limit}}));
    }
    return out;
  };
  // Without an index every file is read: the answers as they always were.
  const fs::path index = root / ".metadata/index.db";
  auto without_index = [&] {
    fs::create_directories(root / ".hold");
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::error_code ec;
      fs::rename(index.string() + suffix, root / ".hold" / ("index.db" + std::string(suffix)), ec);
    }
    auto out = answers();
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::error_code ec;
      fs::rename(root / ".hold" / ("index.db" + std::string(suffix)), index.string() + suffix, ec);
    }
    fs::remove(root / ".hold");
    return out;
  };
  const std::vector<Json> read_every_file = answers();
  ASSERT_FALSE(fs::exists(index));
  ASSERT_TRUE(rebuild_index(root).ok());
  EXPECT_EQ(answers(), read_every_file);

  // Files changed, added and removed since their rows were written.
  write("notes/manual/plain.md", "# Now a note\n", 1714000300);
  write("notes/manual/added.md", "# Added note\n");
  fs::remove(root / "clips/2024-05-01/c.md");
  write("plans/p.md", "# Plan note, same size\n", 1714000000);
  EXPECT_EQ(answers(), without_index());

  // A keeper that vouches for every row (here: no change since its pass).
  auto db = open_index(root);
  ASSERT_TRUE(db.ok());
  auto keeper = vouching_keeper(*db);
  EXPECT_EQ(answers(), without_index());
  unregister_index_keeper(keeper.get());
}

std::atomic<int> g_title_reads{0};
void count_title_read() { ++g_title_reads; }

// While the keeper vouches for the index, the quick search keeps the rows it
// read: a word typed letter by letter reads them once, a row written or
// removed is read again alone (every row was read again before), and an
// index rebuilt in its place is read whole at the next search.
TEST_F(SearchCommandsTest, QuickSearchKeepsTheIndexRowsWhileTheIndexDoesNotChange) {
  for (int i = 0; i < 30; ++i) {
    write("notes/manual/n" + std::to_string(i) + ".md", "# Note " + std::to_string(i) + "\n");
  }
  auto db = open_index(root);
  ASSERT_TRUE(db.ok());
  auto keeper = vouching_keeper(*db);
  set_title_rows_read_hook(count_title_read);
  g_title_reads = 0;
  auto quick = [&](const std::string& query) {
    return paths(command_result("fuzzy_search_files", {{"query", query}, {"limit", 100}}));
  };
  for (const char* typed : {"n", "no", "not", "note"}) EXPECT_EQ(quick(typed).size(), 30u) << typed;
  EXPECT_EQ(g_title_reads.load(), 1);

  write("notes/manual/n3.md", "# Renamed three\n", 1714000100);
  ASSERT_TRUE(index_file(*db, root, "notes/manual/n3.md").ok());
  EXPECT_EQ(quick("renamed"), std::vector<std::string>{"notes/manual/n3.md"});
  EXPECT_EQ(quick("renamed"), std::vector<std::string>{"notes/manual/n3.md"});
  // Removed from the index, the file is no note the keeper vouches for.
  ASSERT_TRUE(remove_document(*db, "notes/manual/n5.md").ok());
  EXPECT_EQ(quick("note 5"), std::vector<std::string>{});
  EXPECT_EQ(quick("note").size(), 28u);
  EXPECT_EQ(g_title_reads.load(), 1);

  write("notes/manual/n4.md", "# Rebuilt four\n", 1714000200);
  ASSERT_TRUE(rebuild_index(root).ok());
  EXPECT_EQ(quick("rebuilt"), std::vector<std::string>{"notes/manual/n4.md"});
  EXPECT_EQ(quick("renamed"), std::vector<std::string>{"notes/manual/n3.md"});
  EXPECT_EQ(quick("note 5"), std::vector<std::string>{"notes/manual/n5.md"});
  EXPECT_EQ(g_title_reads.load(), 2);

  set_title_rows_read_hook(nullptr);
  unregister_index_keeper(keeper.get());
}

// Right after start, while the watcher's start-up pass takes in what
// changed while no watcher ran (in a folder just copied, every file), the
// quick search answers from the index the last run left, as it stands:
// what changed since shows once the pass has armed the keeper. Without such
// a pass, or over an index never built, the files are read as before.
TEST_F(SearchCommandsTest, QuickSearchRightAfterStartAnswersFromTheIndexBuiltBefore) {
  for (int i = 0; i < 12; ++i) {
    write("notes/manual/n" + std::to_string(i) + ".md", "# Note " + std::to_string(i) + "\n", 1714000000 + i);
  }
  ASSERT_TRUE(rebuild_index(root).ok());
  auto db = open_index(root);
  ASSERT_TRUE(db.ok());
  auto quick = [&](const std::string& query, uint64_t limit = 100) {
    return paths(command_result("fuzzy_search_files", {{"query", query}, {"limit", limit}}));
  };
  auto keeper = std::make_shared<IndexKeeper>(root, [](IndexKeeper&) {});
  register_index_keeper(keeper);
  // While no watcher ran: one note retitled, one removed, one added.
  write("notes/manual/n3.md", "# Renamed three\n", 1714000100);
  fs::remove(root / "notes/manual/n5.md");
  write("notes/manual/added.md", "# Added later\n");

  // The start: its pass under way, the rows read in the background once the
  // watcher is in place.
  keeper->arming_began();
  prepare_quick_search(root);
  ASSERT_TRUE(wait_for_background_work(std::chrono::minutes(2)));
  EXPECT_EQ(quick("renamed"), std::vector<std::string>{});
  EXPECT_EQ(quick("note 3"), std::vector<std::string>{"notes/manual/n3.md"});
  EXPECT_EQ(quick("n5"), std::vector<std::string>{"notes/manual/n5.md"});
  EXPECT_EQ(quick("added"), std::vector<std::string>{});
  // The limit ends the rows as it ends a walk; newest first.
  const Json four = command_result("fuzzy_search_files", {{"query", "note"}, {"limit", 4}});
  ASSERT_EQ(four.size(), 4u);
  for (size_t i = 1; i < four.size(); ++i) {
    EXPECT_GE(four[i - 1]["date"].get<std::string>(), four[i]["date"].get<std::string>());
  }
  EXPECT_EQ(quick("note", 0).size(), 1u);
  // The keystrokes match the rows as they stood when they were read,
  // without reading the index again.
  ASSERT_TRUE(remove_document(*db, "notes/manual/n2.md").ok());
  EXPECT_EQ(quick("note 2"), std::vector<std::string>{"notes/manual/n2.md"});

  // The pass takes the changes in and arms the keeper: what was answered is
  // to be asked again, and now the files as they are answer.
  EXPECT_EQ(keeper->arming_pass(*db), IndexKeeper::PassOutcome::armed);
  EXPECT_TRUE(keeper->answers_to_correct());
  EXPECT_EQ(quick("renamed"), std::vector<std::string>{"notes/manual/n3.md"});
  EXPECT_EQ(quick("added"), std::vector<std::string>{"notes/manual/added.md"});
  EXPECT_EQ(quick("n5"), std::vector<std::string>{});

  // A start without a pass under way reads the files; so does one whose
  // index was never built.
  unregister_index_keeper(keeper.get());
  keeper = std::make_shared<IndexKeeper>(root, [](IndexKeeper&) {});
  register_index_keeper(keeper);
  write("notes/manual/n7.md", "# Seventh changed\n", 1714000200);
  EXPECT_EQ(quick("seventh"), std::vector<std::string>{"notes/manual/n7.md"});
  keeper->arming_began();
  ASSERT_TRUE(db->exec("DELETE FROM metadata WHERE key = 'last_index_time'").ok());
  prepare_quick_search(root);
  ASSERT_TRUE(wait_for_background_work(std::chrono::minutes(2)));
  write("notes/manual/n8.md", "# Eighth changed\n", 1714000300);
  EXPECT_EQ(quick("eighth"), std::vector<std::string>{"notes/manual/n8.md"});
  unregister_index_keeper(keeper.get());
}

// The read of the index's rows for a start, held in the test's hook until
// the test lets it go.
std::mutex g_rows_mutex;
std::condition_variable g_rows_changed;
bool g_rows_held = false;
bool g_rows_let_go = false;

void hold_the_rows_read() {
  std::unique_lock lock(g_rows_mutex);
  g_rows_held = true;
  g_rows_changed.notify_all();
  // Let go at the latest after a long while, so that a keystroke that waits
  // for the read fails the test instead of hanging it.
  g_rows_changed.wait_for(lock, std::chrono::seconds(60), [] { return g_rows_let_go; });
}

// A keystroke right after start never reads the index's rows itself: while
// their read for the start is under way (held here), it answers with
// nothing at once, and once they are in the windows are told to ask again
// and the rows answer.
TEST_F(SearchCommandsTest, QuickSearchBeforeTheRowsAreReadAnswersAtOnceAndIsAskedAgain) {
  for (int i = 0; i < 5; ++i) {
    write("notes/manual/n" + std::to_string(i) + ".md", "# Note " + std::to_string(i) + "\n");
  }
  ASSERT_TRUE(rebuild_index(root).ok());
  auto events = std::make_shared<RecordingEmitter>();
  set_app_handle(events);
  auto keeper = std::make_shared<IndexKeeper>(root, [](IndexKeeper&) {});
  register_index_keeper(keeper);
  keeper->arming_began();
  set_quick_rows_hook(hold_the_rows_read);
  auto quick = [&](const std::string& query) {
    return paths(command_result("fuzzy_search_files", {{"query", query}, {"limit", 100}}));
  };
  EXPECT_EQ(quick("note"), std::vector<std::string>{});
  {
    std::unique_lock lock(g_rows_mutex);
    EXPECT_TRUE(g_rows_changed.wait_for(lock, std::chrono::seconds(60), [] { return g_rows_held; }));
    EXPECT_TRUE(events->events_named(kSearchIndexUpdatedEvent).empty());
    g_rows_let_go = true;
    g_rows_changed.notify_all();
  }
  ASSERT_TRUE(wait_for_background_work(std::chrono::minutes(2)));
  set_quick_rows_hook(nullptr);
  EXPECT_EQ(events->events_named(kSearchIndexUpdatedEvent).size(), 1u);
  EXPECT_EQ(quick("note").size(), 5u);
  EXPECT_EQ(quick("note 3"), std::vector<std::string>{"notes/manual/n3.md"});
  unregister_index_keeper(keeper.get());
  set_app_handle(nullptr);
}

// Links another clone committed, pulled as a sync pulls them: one to a file
// outside the data directory, one to /dev/zero. The quick search neither
// reads them (the outside file's heading and words stay unseen, and the
// search ends instead of reading without bound) nor lists them; a link that
// stays inside is still read through.
TEST_F(SearchCommandsTest, QuickSearchNeitherReadsNorListsPulledLinksThatLeadOut) {
  testing::write_git_identity(home.path());
  testing::write_file(home.path() / "Documents/private.md", "# Private heading\n\nwhispered words\n");
  write("notes/manual/inside.md", "# Inside target\n");
  ASSERT_TRUE(testing::pull_links_from_another_clone(
      home.path(), root,
      {{"notes/manual/plans.md", "../../../Documents/private.md"},
       {"notes/manual/zero.md", "/dev/zero"},
       {"notes/manual/environ.md", "/proc/self/environ"},
       {"notes/manual/via-inside.md", "inside.md"}}));
  ASSERT_TRUE(fs::is_symlink(root / "notes/manual/plans.md"));

  for (const char* query : {"private", "plans", "zero", "environ", "whispered", ""}) {
    Json results = command_result("fuzzy_search_files", {{"query", query}, {"limit", 100}});
    for (const auto& r : results) {
      const std::string path = r["file_path"];
      EXPECT_NE(path, "notes/manual/plans.md") << query;
      EXPECT_NE(path, "notes/manual/zero.md") << query;
      EXPECT_NE(path, "notes/manual/environ.md") << query;
      EXPECT_NE(r["title"], "Private heading") << query;
    }
  }
  Json inside = command_result("fuzzy_search_files", {{"query", "via-inside"}});
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0]["title"], "Inside target");
}

// A hard link in a note folder to a file outside gives that file a second
// name: the index does not take it, and the quick search does not read or
// list it, with or without an index.
TEST_F(SearchCommandsTest, QuickSearchPassesOverAHardLinkToAFileOutside) {
  testing::write_file(home.path() / "secret-plans.md", "# Outside heading\n");
  write("notes/manual/own.md", "# Own note\n");
  fs::create_hard_link(home.path() / "secret-plans.md", root / "notes/manual/linked.md");
  auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& r : command_result("fuzzy_search_files", {{"query", ""}, {"limit", 100}})) {
      out.push_back(r["title"]);
    }
    return out;
  };
  EXPECT_EQ(titles(), std::vector<std::string>{"Own note"});
  ASSERT_TRUE(rebuild_index(root).ok());
  EXPECT_EQ(titles(), std::vector<std::string>{"Own note"});
  EXPECT_TRUE(command_result("search_all", {{"query", "Outside heading"}}).empty());
  EXPECT_EQ(command_result("search_all", {{"query", "Own note"}}).size(), 1u);
}

TEST_F(SearchCommandsTest, QuickSearchLowerCasesUnicode) {
  write("notes/manual/straße.md", "# ΟΔΟΣ\n");
  // Full lower-casing: a word-final capital sigma becomes ς.
  EXPECT_EQ(command_result("fuzzy_search_files", {{"query", "ΟΔΟΣ"}}).size(), 1u);
  EXPECT_EQ(command_result("fuzzy_search_files", {{"query", "οδοσ"}}).size(), 0u);
  EXPECT_EQ(command_result("fuzzy_search_files", {{"query", "STRASSE"}}).size(), 0u);
  EXPECT_EQ(command_result("fuzzy_search_files", {{"query", "STRAẞE"}}).size(), 1u);
}

}  // namespace
}  // namespace penlore

namespace penlore {
namespace {

// What waits for the searches to end (the dashboard's refresh) is let go
// as soon as the last one ends, and not before while one runs.
TEST(SearchActivityTest, WaitersGoOnWhenTheLastSearchEnds) {
  EXPECT_TRUE(wait_until_no_search(std::chrono::milliseconds(0)));
  auto first = std::make_unique<SearchUnderWay>();
  auto second = std::make_unique<SearchUnderWay>();
  EXPECT_FALSE(wait_until_no_search(std::chrono::milliseconds(0)));
  std::atomic<bool> waited{false};
  std::thread waiter([&] { waited = wait_until_no_search(std::chrono::hours(1)); });
  first.reset();
  EXPECT_FALSE(wait_until_no_search(std::chrono::milliseconds(0)));
  second.reset();
  waiter.join();
  EXPECT_TRUE(waited.load());
}

}  // namespace
}  // namespace penlore
