// What follows a command's write: one writer of each index row (the file
// watcher while it keeps the index, else the command), and the commit made in
// the data directory the command was handed.
#include "commands/files/after_write.h"

#include <gtest/gtest.h>

#include <functional>

#include "commands/files/index_after_write.h"
#include "commands/notes/notes_mutations.h"
#include "git_fixtures.h"
#include "lib/thread_guard.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "storage/files/files.h"
#include "storage/index/index_keeper.h"
#include "killed_at_open.h"
#include "running_watcher.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;

const std::string kNote = "notes/manual/a.md";

class AfterWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_app_handle(app);
    testing::write_git_identity(home.path());
    make_repo(dir);
    write_file(dir / kNote, "# First\n");
    refresh_search_index(dir);
    // Every write of a document row from here on, by any connection.
    auto db = open_index(dir);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE row_writes (path TEXT);"
                         "CREATE TRIGGER row_inserted AFTER INSERT ON documents BEGIN "
                         "INSERT INTO row_writes VALUES (new.file_path); END;"
                         "CREATE TRIGGER row_updated AFTER UPDATE ON documents BEGIN "
                         "INSERT INTO row_writes VALUES (new.file_path); END;")
                    .ok());
  }

  static void make_repo(const fs::path& root) {
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(root)), 0);
    ASSERT_TRUE(create_layout(root));
  }

  int row_writes(const std::string& path) {
    auto db = open_index(dir);
    EXPECT_TRUE(db);
    auto st = db->prepare("SELECT COUNT(*) FROM row_writes WHERE path = ?1");
    EXPECT_TRUE(st && st->bind(1, path));
    auto row = st->step();
    EXPECT_TRUE(row && *row);
    return static_cast<int>(st->integer(0).value());
  }

  std::string indexed_title(const std::string& path) {
    auto db = open_index(dir);
    auto st = db->prepare("SELECT title FROM documents WHERE file_path = ?1");
    EXPECT_TRUE(st && st->bind(1, path));
    auto row = st->step();
    return row && *row ? std::string(st->text(0).value()) : std::string();
  }

  void start_watcher() {
    watcher.start(dir, app);
    ASSERT_TRUE(find_index_keeper(dir));
  }

  testing::TempHome home;
  const fs::path dir = home.data_dir();
  std::shared_ptr<RecordingEmitter> app = std::make_shared<RecordingEmitter>();
  testing::RunningWatcher watcher;
};

TEST_F(AfterWriteTest, WithTheWatcherRunningANoteSaveWritesItsRowOnce) {
  start_watcher();
  ASSERT_TRUE(watcher_keeps_index(dir));
  {
    // The watcher reads the save's notifications in one batch, after the
    // command has handed off everything it does.
    auto hold = hold_index_keeper(dir);
    ASSERT_TRUE(update_note(dir, kNote, "# Second\n"));
  }
  ASSERT_TRUE(wait_for_background_work(60s));
  ASSERT_TRUE(watcher.settle());
  EXPECT_EQ(indexed_title(kNote), "Second");
  EXPECT_EQ(row_writes(kNote), 1);
}

TEST_F(AfterWriteTest, WithoutAWatcherTheCommandWritesTheRow) {
  ASSERT_FALSE(watcher_keeps_index(dir));
  ASSERT_TRUE(update_note(dir, kNote, "# Second\n"));
  ASSERT_TRUE(wait_for_background_work(60s));
  EXPECT_EQ(indexed_title(kNote), "Second");
  EXPECT_EQ(row_writes(kNote), 1);

  // A clip deletion removes its row before it answers.
  write_file(dir / "clips/2024-05-01/c.md", "# Clip\n");
  refresh_search_index(dir);
  ASSERT_EQ(indexed_title("clips/2024-05-01/c.md"), "Clip");
  ASSERT_TRUE(delete_clip(dir, "clips/2024-05-01/c.md"));
  EXPECT_EQ(indexed_title("clips/2024-05-01/c.md"), "");
  ASSERT_TRUE(wait_for_background_work(60s));
}

// A command handed another data directory than the home folder's commits
// and indexes there, and leaves the home folder's alone.
TEST_F(AfterWriteTest, TheCommitIsMadeInTheDataDirectoryTheCommandWasHanded) {
  const fs::path other = home.path() / "second" / ".penlore";
  make_repo(other);
  write_file(other / kNote, "# Other\n");
  const std::string head = shell_output("git -C " + sh_quote(dir) + " log --oneline");

  ASSERT_TRUE(update_note(other, kNote, "# Other, saved\n"));
  ASSERT_TRUE(wait_for_background_work(60s));
  EXPECT_EQ(shell_output("git -C " + sh_quote(other) + " log -1 --format=%s"), "edit: " + kNote);
  EXPECT_EQ(shell_output("git -C " + sh_quote(dir) + " log --oneline"), head);
  EXPECT_EQ(indexed_title(kNote), "First");
}

// A note saved or a file removed while the data directory has no index yet
// leaves the first index whole to the next search, which builds it apart and
// puts it in place complete: killed while it reads the files, that search
// leaves no index and no log.
TEST(FirstIndexAfterWriteTest, AWriteBeforeTheFirstIndexLeavesItToBeBuiltApart) {
  constexpr int kNotes = 120;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
    size_t hits;
  };
  const Case cases[] = {
      {"a note saved",
       [](const fs::path& dir) {
         write_file(dir / kNote, "# Saved numbat\n");
         index_paths(dir, {kNote});
       },
       kNotes + 1},
      {"a note removed",
       [](const fs::path& dir) {
         fs::remove(dir / kNote);
         unindex_paths(dir, {kNote});
       },
       kNotes},
  };
  for (const Case& c : cases) {
    testing::TempHome home;
    const fs::path dir = home.data_dir();
    for (int i = 0; i < kNotes; ++i) {
      write_file(dir / "notes/manual" / ("n" + std::to_string(i) + ".md"), "# N\nnumbat\n");
    }
    write_file(dir / kNote, "# First numbat\n");
    c.write(dir);
    auto search = [&] { (void)search_documents(dir, "numbat", "all", 1000); };
    ASSERT_TRUE(testing::killed_at_open(search, kNotes / 2)) << c.name;
    EXPECT_FALSE(fs::exists(index_db_path(dir))) << c.name;
    EXPECT_FALSE(fs::exists(fs::path(index_db_path(dir).string() + "-wal"))) << c.name;
    auto hits = search_documents(dir, "numbat", "all", 1000);
    ASSERT_TRUE(hits.ok()) << hits.error();
    EXPECT_EQ(hits->size(), c.hits) << c.name;
  }
}

}  // namespace
}  // namespace penlore
