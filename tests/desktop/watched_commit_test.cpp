// A commit while the file watcher follows the data directory asks git's
// status about the paths the watcher saw change instead of comparing every
// tracked file with its file; after every kind of change it commits what a
// comparison of every file would, and whatever leaves a doubt (a folder the
// watcher cannot follow, the index written by another program) makes it
// compare every file again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "git_fixtures.h"
#include "running_watcher.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/index_keeper.h"
#include "sync/commit_sync.h"
#include "sync/watched_changes.h"
#include "sync/working_tree_scan.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::write_file;

std::atomic<int> g_scans{0};
void count_scan() { ++g_scans; }

class WatchedCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
    ASSERT_TRUE(create_layout(repo).ok());
    write_file(repo / "notes/manual/a.md", "# A\n");
    write_file(repo / "notes/manual/b.md", "# B\n");
    write_file(repo / "notes/manual/proj/one.md", "# One\n");
    write_file(repo / "notes/manual/proj/deep/two.md", "# Two\n");
    write_file(repo / "clips/c.md", "# C\n");
    write_file(repo / "run.sh", "echo run\n");
    git("add -A");
    git("commit -q -m first");
    watcher.start(repo, nullptr);
    // The search index the watcher keeps, as the application has it.
    auto db = open_index(repo);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(bring_index_up_to_date(*db, repo).ok());
    // The marker files the watcher was started with go in this first
    // commit, which compares every file and from then on follows the watcher.
    ASSERT_TRUE(commit_all(repo, "start").ok());
    set_working_tree_scan_hook(count_scan);
  }
  void TearDown() override { set_working_tree_scan_hook(nullptr); }

  void git(const std::string& args) {
    ASSERT_EQ(testing::run_shell("git -C " + sh_quote(repo) + " " + args + " >/dev/null 2>&1"), 0)
        << args;
  }
  // Without rewriting the index as `git status` does when it may: that is
  // another program writing it.
  std::string git_output(const std::string& args) {
    return testing::shell_output("git --no-optional-locks -C " + sh_quote(repo) + " " + args);
  }

  testing::TempHome home;
  fs::path repo = home.data_dir();
  testing::RunningWatcher watcher;
};

TEST_F(WatchedCommitTest, CommitsWhatChangedAsTheWatcherSawIt) {
  auto saved = [&](const fs::path& rel, const std::string& text) {
    write_file(repo / (rel.native() + ".tmp"), text);
    fs::rename(repo / (rel.native() + ".tmp"), repo / rel);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    // The files of the commit's tree afterwards that tell the change.
    std::vector<std::string> in_tree;
    std::vector<std::string> not_in_tree;
    // Whether the commit compared every file.
    bool compared_all = false;
  };
  const std::vector<Step> steps = {
      {"edited in place",
       [&] { write_file(repo / "notes/manual/a.md", "# A\nmore\n"); },
       {"notes/manual/a.md"},
       {}},
      {"saved over", [&] { saved("notes/manual/b.md", "# B\nsaved\n"); }, {"notes/manual/b.md"}, {}},
      {"added in a new folder",
       [&] { write_file(repo / "notes/manual/new/deeper/n.md", "# N\n"); },
       {"notes/manual/new/deeper/n.md"},
       {}},
      {"removed", [&] { fs::remove(repo / "clips/c.md"); }, {}, {"clips/c.md"}},
      {"folder renamed",
       [&] { fs::rename(repo / "notes/manual/proj", repo / "notes/manual/proj2"); },
       {"notes/manual/proj2/one.md", "notes/manual/proj2/deep/two.md"},
       {"notes/manual/proj/one.md", "notes/manual/proj/deep/two.md"}},
      {"folder removed",
       [&] { fs::remove_all(repo / "notes/manual/proj2"); },
       {},
       {"notes/manual/proj2/one.md", "notes/manual/proj2/deep/two.md"}},
      {"made executable",
       [&] { fs::permissions(repo / "run.sh", fs::perms::owner_exec, fs::perm_options::add); },
       {"run.sh"},
       {}},
      // A folder of that name further down has no watch (git's ignore rules
      // leave it out as they stand, the user may change them): from now on
      // the commit cannot take the watcher's word.
      {"a folder the watcher does not follow",
       [&] {
         write_file(repo / "notes/.metadata/kept.md", "# Kept\n");
         write_file(repo / "notes/manual/a.md", "# A\nagain\n");
       },
       {"notes/manual/a.md"},
       {"notes/.metadata/kept.md"},
       true},
      {"edited after that",
       [&] { write_file(repo / "notes/manual/b.md", "# B\nagain\n"); },
       {"notes/manual/b.md"},
       {},
       true},
  };
  for (const Step& step : steps) {
    step.change();
    g_scans = 0;
    auto committed = commit_all(repo, step.what);
    ASSERT_TRUE(committed.ok()) << step.what << ": " << committed.error();
    EXPECT_TRUE(committed->committed) << step.what;
    EXPECT_EQ(git_output("status --porcelain"), "") << step.what;
    const std::string tree = "\n" + git_output("ls-tree -r --name-only HEAD") + "\n";
    for (const std::string& path : step.in_tree) {
      EXPECT_NE(tree.find("\n" + path + "\n"), std::string::npos) << step.what << ": " << path;
      EXPECT_EQ(git_output("diff --stat HEAD -- " + sh_quote(path)), "") << step.what;
    }
    for (const std::string& path : step.not_in_tree) {
      EXPECT_EQ(tree.find("\n" + path + "\n"), std::string::npos) << step.what << ": " << path;
    }
    EXPECT_EQ(g_scans.load(), step.compared_all ? 1 : 0) << step.what;
  }
  EXPECT_EQ(git_output("ls-files -s run.sh").substr(0, 6), "100755");
}

// The index written by another program (here moved back a commit, the
// files left as they are): nothing changed that the watcher saw, yet the
// files differ from the index, and the commit finds them by comparing.
TEST_F(WatchedCommitTest, AnIndexWrittenByAnotherProgramIsComparedFileByFile) {
  write_file(repo / "notes/manual/a.md", "# A\nsecond\n");
  ASSERT_TRUE(commit_all(repo, "second").ok());
  git("reset -q --mixed HEAD~1");
  g_scans = 0;
  auto committed = commit_all(repo, "again");
  ASSERT_TRUE(committed.ok()) << committed.error();
  EXPECT_TRUE(committed->committed);
  EXPECT_EQ(g_scans.load(), 1);
  EXPECT_EQ(git_output("status --porcelain"), "");
  EXPECT_EQ(git_output("show HEAD:notes/manual/a.md"), "# A\nsecond");
}

// Primed once the watcher follows every change (as the application does
// after its start-up pass), even the first commit asks the status about the
// paths that differed then and those changed since: edits made before the
// start and after it are both committed.
TEST_F(WatchedCommitTest, APrimedFirstCommitTakesWhatDifferedBeforeAndWhatChangedSince) {
  watcher.stop();
  write_file(repo / "notes/manual/a.md", "# A\nwhile no one watched\n");
  fs::remove(repo / "clips/c.md");
  testing::RunningWatcher again;
  again.start(repo, nullptr);
  g_scans = 0;
  prime_watched_changes(repo);
  EXPECT_EQ(g_scans.load(), 1);
  write_file(repo / "notes/manual/b.md", "# B\nafter the start\n");
  g_scans = 0;
  auto committed = commit_all(repo, "first after start");
  ASSERT_TRUE(committed.ok()) << committed.error();
  EXPECT_EQ(g_scans.load(), 0);
  EXPECT_EQ(git_output("status --porcelain"), "");
  EXPECT_EQ(git_output("show HEAD:notes/manual/a.md"), "# A\nwhile no one watched");
  EXPECT_EQ(git_output("show HEAD:notes/manual/b.md"), "# B\nafter the start");
  EXPECT_EQ(git_output("ls-tree --name-only HEAD clips/c.md"), "");
}

}  // namespace
}  // namespace penlore
