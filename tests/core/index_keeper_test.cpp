#include "storage/index/index_keeper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "index_fixture.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/reindex.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::query_rows;
using testing::write_file;

constexpr const char* kRowsSql =
    "SELECT d.file_path, d.source_type, d.title, d.content_hash, d.activity_at, d.created_at, "
    "s.content FROM documents d JOIN search_index s ON s.doc_id = d.id ORDER BY d.file_path";

SqliteDb open_db(const fs::path& path) {
  auto db = open_database(path);
  EXPECT_TRUE(db.ok()) << db.error();
  return std::move(db).value();
}

TEST(FollowChangeTest, FollowedChangesLeaveTheRowsOfAFullReindex) {
  testing::TempHome home;
  const fs::path root = home.data_dir();
  // Every kind of path a watcher reports, taken by the full reindex or not.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"notes/manual/a.md", "# A\nalpha"},
      {"notes/daily/2024-01-02.md", "daily"},
      {"notes/scratch/s.md", "scratch"},
      {"notes/imports/i.md", "imported note"},
      {"imports/x.md", "---\ncreated: 2023-05-01\n---\nimport"},
      {"clips/2024-01-01/c.md", "clip"},
      {"conversations/c.md", "# Talk\nconversation"},
      {"plans/p.md", "plan"},
      {"claude-config/CLAUDE.md", "claude"},
      {"cursor-config/rules/r.md", "cursor"},
      {"notes/other/o.md", "outside the note folders"},
      {"notes/n.md", "directly in notes"},
      {"favorites/f.md", "favorite"},
      {"notes/manual/.git/g.md", "repository"},
      {"notes/manual/UP.MD", "upper case"},
      {"other/x.md", "no folder of the index"},
  };
  for (const auto& [rel, text] : files) write_file(root / rel, text);
  fs::create_symlink(root / "notes/manual/a.md", root / "notes/manual/link.md");
  std::vector<std::string> changed;
  for (const auto& [rel, text] : files) changed.push_back(rel);
  changed.push_back("notes/manual/link.md");

  SqliteDb full = open_db(home.path() / "full.db");
  SqliteDb kept = open_db(home.path() / "kept.db");
  // Rows that other writers may have left for files the full reindex does
  // not take.
  for (const auto& rel : changed) (void)index_file(kept, root, rel);
  ASSERT_FALSE(
      query_rows(kept, "SELECT 1 FROM documents WHERE file_path = 'notes/other/o.md'").empty());

  auto compare = [&] {
    ASSERT_TRUE(reindex_all(full, root).ok());
    for (const auto& rel : changed) {
      auto s = follow_change(kept, root, rel);
      ASSERT_TRUE(s.ok()) << rel << ": " << s.error();
    }
    EXPECT_EQ(query_rows(kept, kRowsSql), query_rows(full, kRowsSql));
  };
  compare();
  EXPECT_EQ(query_rows(kept, "SELECT COUNT(*) FROM documents"), std::vector<std::string>{"10"});

  // Removed, renamed, rewritten, and a link where a file was.
  fs::remove(root / "plans/p.md");
  fs::rename(root / "clips/2024-01-01/c.md", root / "clips/2024-01-01/d.md");
  write_file(root / "notes/manual/a.md", "# A again\nrewritten");
  fs::remove(root / "notes/scratch/s.md");
  fs::create_symlink(root / "notes/manual/a.md", root / "notes/scratch/s.md");
  changed.push_back("clips/2024-01-01/d.md");
  compare();

  // A file that is not UTF-8 is taken as the full reindex takes it.
  write_file(root / "notes/manual/bad.md", std::string("\xff\xfe bad", 6));
  changed.push_back("notes/manual/bad.md");
  compare();
}

TEST(FollowChangeTest, ALinkInPlaceOfAnIndexedFolderIsAFault) {
  testing::TempHome home;
  const fs::path root = home.data_dir();
  write_file(home.path() / "elsewhere/c.md", "clip");
  fs::create_directories(root / "notes");
  fs::create_directory_symlink(home.path() / "elsewhere", root / "clips");
  SqliteDb db = open_db(home.path() / "kept.db");
  EXPECT_FALSE(follow_change(db, root, "clips").ok());
  EXPECT_TRUE(link_replaces_indexed_folder(root, "clips"));
  EXPECT_FALSE(link_replaces_indexed_folder(root, "notes"));
  EXPECT_FALSE(followable_layout(root));
  fs::remove(root / "clips");
  EXPECT_TRUE(followable_layout(root));
}

// A keeper whose drain handles nothing: a file written under the data
// directory is seen only by a full reindex, which shows which one ran.
class KeeperTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = home.data_dir();
    write_file(root / "notes/manual/a.md", "first");
    db = open_db(index_db_path(root));
    keeper = std::make_shared<IndexKeeper>(root, [this](IndexKeeper& k) {
      ++drains;
      if (fault_in_drain) k.fault();
    });
    register_index_keeper(keeper);
  }
  void TearDown() override {
    set_reindex_open_hook(nullptr);
    unregister_index_keeper(keeper.get());
  }

  // From now on `passes` counts the full passes: each one reads a note
  // modified "after" every pass, once.
  void count_full_passes() {
    write_file(root / "notes/manual/later.md", "later");
    testing::set_mtime(root / "notes/manual/later.md", 4102444800);
    passes = 0;
    set_reindex_open_hook([](const char* path) {
      if (std::string_view(path).ends_with("/later.md")) ++passes;
    });
  }
  static inline std::atomic<int> passes{0};

  // Writes a new note and tells whether the search's freshness step saw it.
  bool sees_new_file() {
    const std::string rel = "notes/manual/n" + std::to_string(++files) + ".md";
    write_file(root / rel, "new");
    EXPECT_TRUE(bring_index_up_to_date(db, root).ok());
    return !query_rows(db, "SELECT 1 FROM documents WHERE file_path = '" + rel + "'").empty();
  }

  testing::TempHome home;
  fs::path root;
  SqliteDb db;
  std::shared_ptr<IndexKeeper> keeper;
  int drains = 0;
  int files = 0;
  bool fault_in_drain = false;
};

TEST_F(KeeperTrustTest, OnlyAFullReindexWithNoFaultSinceItBeganArmsTheKeeper) {
  EXPECT_EQ(find_index_keeper(root / "."), keeper);
  // Not trusted before a full reindex: the first one runs.
  EXPECT_TRUE(sees_new_file());
  EXPECT_EQ(drains, 1);
  EXPECT_FALSE(sees_new_file());
  EXPECT_EQ(drains, 2);

  keeper->fault();  // events lost
  EXPECT_TRUE(sees_new_file());
  EXPECT_FALSE(sees_new_file());

  fault_in_drain = true;  // a change the keeper could not write
  EXPECT_TRUE(sees_new_file());
  EXPECT_TRUE(sees_new_file());
  fault_in_drain = false;
  EXPECT_FALSE(sees_new_file());

  // A fault while the full reindex runs: the next search runs another.
  static IndexKeeper* faulting;
  faulting = keeper.get();
  set_reindex_open_hook([](const char*) { faulting->fault(); });
  keeper->fault();
  EXPECT_TRUE(sees_new_file());
  set_reindex_open_hook(nullptr);
  EXPECT_TRUE(sees_new_file());
  EXPECT_FALSE(sees_new_file());

  // A layout the watcher cannot follow keeps the full reindex.
  fs::create_directories(home.path() / "elsewhere");
  fs::create_directory_symlink(home.path() / "elsewhere", root / "plans");
  keeper->fault();
  EXPECT_TRUE(sees_new_file());
  EXPECT_TRUE(sees_new_file());
  fs::remove(root / "plans");
  EXPECT_TRUE(sees_new_file());
  EXPECT_FALSE(sees_new_file());

  // An index file made anew is filled by a full reindex.
  SqliteDb other = open_db(home.path() / "other.db");
  ASSERT_TRUE(bring_index_up_to_date(other, root).ok());
  EXPECT_FALSE(
      query_rows(other, "SELECT 1 FROM documents WHERE file_path = 'notes/manual/a.md'").empty());

  keeper->give_up();  // a watch could not be added
  EXPECT_TRUE(sees_new_file());
  EXPECT_TRUE(sees_new_file());

  const int before = drains;
  keeper->retire();
  EXPECT_FALSE(keeper->catch_up());
  keeper->drain();
  EXPECT_EQ(drains, before);
  unregister_index_keeper(keeper.get());
  EXPECT_EQ(find_index_keeper(root), nullptr);
  EXPECT_TRUE(sees_new_file());
}

// Commands that all find the keeper unarmed at once (the dashboard's and the
// first search right after start): the first runs the full pass, and those
// that waited meanwhile find the keeper armed by it. Before, each one that
// had found it unarmed ran a full pass of its own after the first.
TEST_F(KeeperTrustTest, CommandsWaitingOnTheFirstFullPassRunNoneOfTheirOwn) {
  count_full_passes();
  constexpr int kCommands = 8;
  std::vector<SqliteDb> dbs;
  for (int i = 0; i < kCommands; ++i) dbs.push_back(open_db(index_db_path(root)));
  std::atomic<int> ready{0};
  std::vector<std::thread> commands;
  for (int i = 0; i < kCommands; ++i) {
    commands.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kCommands) std::this_thread::yield();
      EXPECT_TRUE(bring_index_up_to_date(dbs[i], root).ok());
    });
  }
  for (auto& command : commands) command.join();
  EXPECT_EQ(passes.load(), 1);
  EXPECT_TRUE(keeper->trusted());
}

// A reader that can wait (the dashboard's, right after start) leaves the
// full pass to the background passes that arm the keeper, or to a search
// that wants the index meanwhile: it never runs one ahead of it. Once the
// background passes end without arming the keeper, it runs the pass itself.
TEST_F(KeeperTrustTest, AReaderThatCanWaitLeavesTheFullPassToTheSearch) {
  count_full_passes();
  SqliteDb reader_db = open_db(index_db_path(root));
  keeper->arming_began();
  std::thread reader([&] {
    EXPECT_TRUE(bring_index_up_to_date_after_arming(reader_db, root, std::chrono::hours(1)).ok());
    // Answered from the index the search's pass armed.
    EXPECT_EQ(passes.load(), 1);
  });
  // The search: it runs the pass, and the reader answers from it.
  ASSERT_TRUE(bring_index_up_to_date(db, root).ok());
  reader.join();
  EXPECT_EQ(passes.load(), 1);
  EXPECT_TRUE(keeper->trusted());

  // The background passes end unarmed: the reader does not wait for ever.
  keeper->fault();
  std::thread late_reader([&] {
    EXPECT_TRUE(bring_index_up_to_date_after_arming(reader_db, root, std::chrono::hours(1)).ok());
  });
  keeper->arming_ended();
  late_reader.join();
  EXPECT_EQ(passes.load(), 2);
  EXPECT_TRUE(keeper->trusted());
  // Nothing under way: it does not wait at all.
  keeper->fault();
  EXPECT_TRUE(bring_index_up_to_date_after_arming(reader_db, root, std::chrono::hours(1)).ok());
  EXPECT_EQ(passes.load(), 3);
}

// Right after start, while the background passes arm the keeper over an
// index built before, a search answers from the index as it stands instead
// of running the full pass ahead of them; once a pass armed the keeper it
// tells, once, whether rows changed after such an answer, so that the
// answer is asked for again. Without passes under way, or once armed,
// searches bring the index up to date as always.
TEST_F(KeeperTrustTest, ASearchBeforeArmingAnswersFromTheIndexBuiltBefore) {
  auto found = [&](const char* word) {
    auto hits = search_documents(root, word, "all", 10);
    EXPECT_TRUE(hits.ok()) << hits.error();
    return hits.value_or({}).size();
  };
  // A start of the application: a keeper of its own, its passes begun.
  auto start = [&] {
    unregister_index_keeper(keeper.get());
    keeper = std::make_shared<IndexKeeper>(root, [](IndexKeeper&) {});
    register_index_keeper(keeper);
    keeper->arming_began();
  };
  // The last run's index, then a start with nothing changed meanwhile: no
  // answer to correct.
  ASSERT_TRUE(bring_index_up_to_date(db, root).ok());
  start();
  EXPECT_EQ(found("first"), 1u);
  EXPECT_EQ(keeper->arming_pass(db), IndexKeeper::PassOutcome::armed);
  EXPECT_FALSE(keeper->answers_to_correct());

  // Another start: a note changed meanwhile.
  start();
  count_full_passes();
  write_file(root / "notes/manual/a.md", "changed while closed");
  EXPECT_EQ(found("closed"), 0u);
  EXPECT_EQ(found("first"), 1u);
  EXPECT_EQ(passes.load(), 0);
  EXPECT_FALSE(keeper->trusted());
  // The background pass takes the change in and arms the keeper.
  EXPECT_EQ(keeper->arming_pass(db), IndexKeeper::PassOutcome::armed);
  EXPECT_EQ(passes.load(), 1);
  EXPECT_TRUE(keeper->answers_to_correct());
  EXPECT_FALSE(keeper->answers_to_correct());
  EXPECT_EQ(found("closed"), 1u);

  // Armed once, then a fault (the data directory replaced, events lost):
  // the index has nothing to answer for, the search runs the full pass.
  keeper->fault();
  keeper->arming_began();
  write_file(root / "notes/manual/b.md", "written afterwards");
  EXPECT_EQ(found("afterwards"), 1u);
  EXPECT_EQ(passes.load(), 2);
  EXPECT_TRUE(keeper->trusted());
  // No background pass under way at a start: the same.
  start();
  keeper->arming_ended();
  write_file(root / "notes/manual/c.md", "written at last");
  EXPECT_EQ(found("last"), 1u);
  EXPECT_EQ(passes.load(), 3);
  // An index never built is built by the search, passes or not.
  start();
  ASSERT_TRUE(db.exec("DELETE FROM metadata WHERE key = 'last_index_time'").ok());
  write_file(root / "notes/manual/d.md", "newest words");
  EXPECT_EQ(found("newest"), 1u);
  EXPECT_EQ(passes.load(), 4);
}

TEST_F(KeeperTrustTest, AListingRefreshesOnlyWhatTheKeeperCannotAnswerFor) {
  ASSERT_TRUE(bring_index_up_to_date(db, root).ok());
  auto listed = [&](std::string_view folder, const std::string& rel) {
    write_file(root / rel, "listed");
    EXPECT_TRUE(bring_folder_up_to_date(db, root, folder).ok());
    return !query_rows(db, "SELECT 1 FROM documents WHERE file_path = '" + rel + "'").empty();
  };
  // Trusted: a folder inside an indexed folder is the keeper's.
  EXPECT_FALSE(listed("notes/manual", "notes/manual/l1.md"));
  EXPECT_FALSE(listed("/clips/", "clips/l2.md"));
  // "notes" also holds files the full reindex does not take: refreshed.
  EXPECT_TRUE(listed("notes", "notes/other/l3.md"));
  // Untrusted: the full reindex runs and arms the keeper.
  keeper->fault();
  EXPECT_TRUE(listed("clips", "clips/l4.md"));
  EXPECT_FALSE(listed("clips", "clips/l5.md"));
  // A file elsewhere that fails the full reindex does not fail the listing.
  keeper->fault();
  testing::refuse_row_of(db, "failing.md", "disk full");
  write_file(root / "plans/failing.md", "# Failing\n");
  EXPECT_TRUE(listed("clips", "clips/l6.md"));
  EXPECT_FALSE(bring_index_up_to_date(db, root).ok());
  ASSERT_TRUE(db.exec("DROP TRIGGER refuse_row").ok());
  // A keeper no full reindex can arm: only the listed folder is refreshed.
  keeper->give_up();
  write_file(root / "plans/p.md", "plan");
  EXPECT_TRUE(listed("clips", "clips/l7.md"));
  EXPECT_TRUE(query_rows(db, "SELECT 1 FROM documents WHERE file_path = 'plans/p.md'").empty());
}

}  // namespace
}  // namespace penlore
