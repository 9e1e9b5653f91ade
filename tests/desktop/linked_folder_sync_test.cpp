// A folder of the data directory moved elsewhere and linked back (a common
// way to keep it on another drive): the sync names it with its cause at
// every run, never reads through the link, leaves its notes in the history
// as they were, and goes on with every other file, also when the other
// machine changes a note of that folder meanwhile. Once the folder is back,
// the edits made in it on both machines are synced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "git_fixtures.h"
#include "running_watcher.h"
#include "sync_printers.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/index_keeper.h"
#include "sync/commit_sync.h"
#include "sync/working_tree/path_kinds.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sh_quote;
using testing::write_file;

class LinkedFolderSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    origin = testing::make_bare_remote(home.path() / "origin.git");
    for (const fs::path& clone : {a, b}) {
      ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(clone)), 0);
      ASSERT_TRUE(create_layout(clone).ok());
      git("remote add origin " + sh_quote(origin), clone);
      testing::write_repo_config(clone,
                                 "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
    }
    write_file(a / "notes/work/w1.md", "# W1\n\nfirst\n");
    write_file(a / "notes/work/w2.md", "# W2\n\nsecond\n");
    write_file(a / "notes/manual/other.md", "# Other\n");
    ASSERT_TRUE(sync(a, "base").pushed) << log;
    ASSERT_TRUE(sync(b, "init: penlore").pushed) << log;
    // A follows its folder with the watcher, as the application does.
    watcher.start(a, nullptr);
    auto db = open_index(a);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(bring_index_up_to_date(*db, a).ok());
  }

  std::string git(const std::string& args, const fs::path& dir) {
    return testing::shell_output("git -C " + sh_quote(dir) + " " + args + " 2>&1");
  }
  SyncOutcome sync(const fs::path& clone, const std::string& message,
                   CommitScope scope = CommitScope::every_file) {
    ::testing::internal::CaptureStderr();
    auto outcome = commit_and_sync(clone, message, scope);
    log += ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    return outcome.ok() ? *outcome : SyncOutcome{};
  }
  std::string at_tip(const std::string& path) { return git("show main:" + path, origin); }

  testing::TempHome home;
  fs::path origin;
  fs::path a = home.data_dir();
  fs::path b = home.path() / "b";
  fs::path elsewhere = home.path() / "drive/work";
  testing::RunningWatcher watcher;
  std::string log;
};

TEST_F(LinkedFolderSyncTest, ALinkedFolderIsNamedAndTheRestSyncs) {
  const std::vector<LeftOutFile> linked = {
      {"notes/work", path_kind_phrase(PathKind::link_to_folder_outside)}};
  fs::create_directories(elsewhere.parent_path());
  fs::rename(a / "notes/work", elsewhere);
  fs::create_symlink(elsewhere, a / "notes/work");
  write_file(elsewhere / "w1.md", "# W1\n\nfirst\nA-edit-while-linked\n");
  write_file(a / "notes/manual/other.md", "# Other\nA-first\n");

  // Named, the rest pushed, the folder's notes on the remote as they were.
  SyncOutcome outcome = sync(a, "a-linked");
  EXPECT_EQ(outcome.left_out, linked) << log;
  EXPECT_TRUE(outcome.pushed) << outcome.push_error.value_or("") << log;
  EXPECT_EQ(at_tip("notes/manual/other.md"), "# Other\nA-first");
  EXPECT_EQ(at_tip("notes/work/w1.md"), "# W1\n\nfirst");
  EXPECT_EQ(at_tip("notes/work/w2.md"), "# W2\n\nsecond");
  EXPECT_NE(git("cat-file -t main:notes/work", origin), "blob");

  // The other machine changes a note of that folder and another note.
  write_file(b / "notes/work/w2.md", "# W2\n\nsecond\nB-edit\n");
  write_file(b / "notes/manual/b-note.md", "# B note\n");
  ASSERT_TRUE(sync(b, "b-change").pushed) << log;

  // A takes the rest in and pushes; the folder outside is not written.
  for (CommitScope scope : {CommitScope::every_file, CommitScope::watched_paths}) {
    write_file(a / "notes/manual/other.md",
               read_file(a / "notes/manual/other.md") + "A-again\n");
    outcome = sync(a, "a-again", scope);
    EXPECT_EQ(outcome.left_out, linked) << log;
    EXPECT_TRUE(outcome.pushed) << outcome.push_error.value_or("") << log;
    EXPECT_EQ(git("rev-parse HEAD", a), git("rev-parse main", origin)) << log;
    EXPECT_EQ(read_file(a / "notes/manual/b-note.md"), "# B note\n");
    EXPECT_EQ(read_file(elsewhere / "w2.md"), "# W2\n\nsecond\n");
    EXPECT_EQ(at_tip("notes/work/w2.md"), "# W2\n\nsecond\nB-edit");
    EXPECT_EQ(at_tip("notes/work/w1.md"), "# W1\n\nfirst");
  }

  // The folder back: its edit here and the other machine's both sync.
  fs::remove(a / "notes/work");
  fs::rename(elsewhere, a / "notes/work");
  outcome = sync(a, "a-back");
  EXPECT_EQ(outcome.left_out, std::vector<LeftOutFile>()) << log;
  EXPECT_TRUE(outcome.pushed) << log;
  EXPECT_EQ(read_file(a / "notes/work/w2.md"), "# W2\n\nsecond\nB-edit\n");
  EXPECT_EQ(at_tip("notes/work/w1.md"), "# W1\n\nfirst\nA-edit-while-linked");
  EXPECT_EQ(at_tip("notes/work/w2.md"), "# W2\n\nsecond\nB-edit");
  EXPECT_EQ(git("status --porcelain", a), "");
  ASSERT_TRUE(sync(b, "b-again").pushed) << log;
  EXPECT_EQ(read_file(b / "notes/work/w1.md"), "# W1\n\nfirst\nA-edit-while-linked\n");
}

}  // namespace
}  // namespace penlore
