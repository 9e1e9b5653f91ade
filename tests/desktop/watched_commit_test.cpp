// A commit while the file watcher follows the data directory asks git's
// status about the paths the watcher saw change instead of comparing every
// tracked file with its file; after every kind of change it commits what a
// comparison of every file would, and whatever leaves a doubt (a folder the
// watcher cannot follow, the index written by another program) makes it
// compare every file again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/sync/manual_sync.h"
#include "git_fixtures.h"
#include "running_watcher.h"
#include "settled_files.h"
#include "sync_printers.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/index_keeper.h"
#include "sync/logs.h"
#include "sync/commit_sync.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/commit/watched_changes.h"
#include "sync/working_tree/working_tree_scan.h"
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

// A data folder copied with `cp -a` while the application did not run (every
// file with a new inode and change time): the priming after start reads each
// file once and writes its stat data back into git's index, so that no
// commit compares them again; the first commit after a save takes the save
// without comparing every file (as it would for a copied `.gitignore` noted
// as changed).
TEST_F(WatchedCommitTest, APrimedCopyOfTheFolderHasItsIndexRefreshedOnce) {
  watcher.stop();
  const fs::path copy = home.path() / "copy";
  ASSERT_EQ(testing::run_shell("cp -a " + sh_quote(repo) + " " + sh_quote(copy)), 0);
  fs::remove_all(repo);
  fs::rename(copy, repo);
  ASSERT_NE(git_output("diff-files --name-only"), "");
  testing::RunningWatcher again;
  again.start(repo, nullptr);
  // The marker files the watcher writes too.
  testing::wait_until_files_settled(repo);
  prime_watched_changes(repo);
  EXPECT_EQ(git_output("diff-files --name-only"), "");
  write_file(repo / "notes/manual/b.md", "# B\nsaved in the copy\n");
  g_scans = 0;
  auto committed = commit_all(repo, "first after start");
  ASSERT_TRUE(committed.ok()) << committed.error();
  EXPECT_EQ(g_scans.load(), 0);
  EXPECT_EQ(git_output("status --porcelain"), "");
  EXPECT_EQ(git_output("show HEAD:notes/manual/b.md"), "# B\nsaved in the copy");
}

// Whatever git's status finds different, the next commit takes, even where
// the watcher saw nothing of it or saw it in another shape: an ignore rule
// removed wherever it was kept, a folder that became a file of its name or
// the other way round. A sync the user starts compares every file: writes
// no watcher sees (through a second hard link outside the folder, through a
// mapping of the file) are committed by it.
TEST_F(WatchedCommitTest, TheNextCommitTakesWhatGitsStatusSees) {
  const fs::path outside = home.path() / "outside";
  fs::create_directories(outside);
  auto append_line = [](const fs::path& file, const std::string& line) {
    write_file(file, testing::read_file(file) + line + "\n");
  };
  auto drop_line = [](const fs::path& file, const std::string& line) {
    std::string text = testing::read_file(file);
    const size_t at = text.find(line + "\n");
    ASSERT_NE(at, std::string::npos) << file;
    text.erase(at, line.size() + 1);
    write_file(file, text);
  };
  const fs::path global_ignore = home.path() / ".config/git/ignore";
  struct Row {
    const char* what;
    std::function<void()> before;  // committed first
    std::function<void()> change;
    bool user_sync;                 // sync_to_git, else a commit after a save
    std::vector<std::string> in_tree;
    std::vector<std::string> not_in_tree;
  };
  const std::vector<Row> rows = {
      {"a rule of the top .gitignore removed",
       [&] {
         append_line(repo / ".gitignore", "drafts1/");
         write_file(repo / "notes/drafts1/d.md", "# D1\n");
       },
       [&] { drop_line(repo / ".gitignore", "drafts1/"); },
       false,
       {"notes/drafts1/d.md"},
       {}},
      {"a rule of a nested .gitignore removed",
       [&] {
         write_file(repo / "notes/.gitignore", "drafts2/\n");
         write_file(repo / "notes/drafts2/d.md", "# D2\n");
       },
       [&] { drop_line(repo / "notes/.gitignore", "drafts2/"); },
       false,
       {"notes/drafts2/d.md"},
       {}},
      {"a rule of .git/info/exclude removed",
       [&] {
         append_line(repo / ".git/info/exclude", "drafts3/");
         write_file(repo / "notes/drafts3/d.md", "# D3\n");
       },
       [&] { drop_line(repo / ".git/info/exclude", "drafts3/"); },
       false,
       {"notes/drafts3/d.md"},
       {}},
      {"a rule of the user's global ignore file removed",
       [&] {
         append_line(global_ignore, "drafts4/");
         write_file(repo / "notes/drafts4/d.md", "# D4\n");
       },
       [&] { drop_line(global_ignore, "drafts4/"); },
       false,
       {"notes/drafts4/d.md"},
       {}},
      {"a folder replaced by a file of its name",
       [] {},
       [&] {
         fs::remove_all(repo / "notes/manual/proj");
         write_file(repo / "notes/manual/proj", "now a file\n");
       },
       false,
       {"notes/manual/proj"},
       {"notes/manual/proj/one.md"}},
      {"a file replaced by a folder of its name",
       [] {},
       [&] {
         fs::remove(repo / "notes/manual/a.md");
         write_file(repo / "notes/manual/a.md/inside.md", "# Inside\n");
       },
       false,
       {"notes/manual/a.md/inside.md"},
       {"notes/manual/a.md"}},
      {"an edit through a hard link outside the folder",
       [] {},
       [&] {
         ASSERT_EQ(::link((repo / "notes/manual/b.md").c_str(), (outside / "b.md").c_str()), 0);
         write_file(outside / "b.md", "# B\nwritten from outside\n");
         fs::remove(outside / "b.md");
       },
       true,
       {"notes/manual/b.md"},
       {}},
      {"a note rewritten through a mapping",
       [] {},
       [&] {
         const int fd = ::open((repo / "clips/c.md").c_str(), O_RDWR);
         ASSERT_GE(fd, 0);
         void* mapped = ::mmap(nullptr, 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
         ASSERT_NE(mapped, MAP_FAILED);
         std::memcpy(mapped, "# X\n", 4);
         ::msync(mapped, 4, MS_SYNC);
         ::munmap(mapped, 4);
         ::close(fd);
       },
       true,
       {"clips/c.md"},
       {}},
  };
  for (const Row& row : rows) {
    row.before();
    ASSERT_TRUE(commit_all(repo, std::string("before: ") + row.what).ok()) << row.what;
    row.change();
    if (HasFatalFailure()) return;
    if (row.user_sync) {
      auto answer = sync_to_git(repo);
      EXPECT_TRUE(answer.ok()) << row.what << ": " << answer.error();
    } else {
      auto committed = commit_all(repo, row.what);
      ASSERT_TRUE(committed.ok()) << row.what << ": " << committed.error();
    }
    EXPECT_EQ(git_output("status --porcelain"), "") << row.what;
    const std::string tree = "\n" + git_output("ls-tree -r --name-only HEAD") + "\n";
    for (const std::string& path : row.in_tree) {
      EXPECT_NE(tree.find("\n" + path + "\n"), std::string::npos) << row.what << ": " << path;
      EXPECT_EQ(git_output("diff --stat HEAD -- " + sh_quote(path)), "") << row.what;
    }
    for (const std::string& path : row.not_in_tree) {
      EXPECT_EQ(tree.find("\n" + path + "\n"), std::string::npos) << row.what << ": " << path;
    }
  }
}

// A file the commit leaves out is named by every commit while it is there,
// whichever commit it is (one after a save, a sync the user starts), also
// when nothing about it changed since: a file with a second hard link, a
// named pipe.
TEST_F(WatchedCommitTest, AFileLeftOutIsNamedByEveryCommit) {
  const fs::path outside = home.path() / "outside.md";
  ASSERT_EQ(::link((repo / "notes/manual/b.md").c_str(), outside.c_str()), 0);
  write_file(outside, "# B\nwritten from outside\n");
  ASSERT_EQ(::mkfifo((repo / "notes/manual/pipe").c_str(), 0644), 0);
  const std::vector<LeftOutFile> expected = {
      {"notes/manual/b.md", path_kind_phrase(PathKind::second_hard_link)},
      {"notes/manual/pipe", path_kind_phrase(PathKind::special_file)}};
  // The edit through the outside link is found by comparing every file, as
  // the sync the user starts does; from then on every commit names it.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(clear_sync_logs().ok());
    auto answer = sync_to_git(repo);
    // The rest went through: the answer is no failure, and names both.
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_NE(answer->find("Not committed: notes/manual/b.md (more than one hard link; "
                                  "replace it with a copy of its own to sync it); Not committed: "
                                  "notes/manual/pipe (not a regular file: a named pipe, a "
                                  "socket or a device; move it out of Penlore's folder)"),
              std::string::npos)
        << *answer;
    // Told in the sync log too, where the notice's link leads.
    auto logs = get_sync_logs();
    ASSERT_TRUE(logs.ok() && logs->size() == 1u);
    EXPECT_NE(logs->front().content.find(*answer), std::string::npos) << logs->front().content;
    auto committed = commit_all(repo, "after a save");
    ASSERT_TRUE(committed.ok()) << committed.error();
    EXPECT_EQ(committed->left_out, expected) << "round " << round;
  }
  // The link gone, the next sync the user starts commits the edit.
  fs::remove(outside);
  fs::remove(repo / "notes/manual/pipe");
  auto answer = sync_to_git(repo);
  EXPECT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(git_output("show HEAD:notes/manual/b.md"), "# B\nwritten from outside");
}

}  // namespace
}  // namespace penlore
