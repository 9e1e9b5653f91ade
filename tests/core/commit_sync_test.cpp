#include "sync/commit_sync.h"

#include <git2/sys/filter.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include "flock_probe.h"
#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/git/git2_handles.h"
#include "sync/git/network_lock.h"
#include "sync/git/stale_locks.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

constexpr const char* kSshMessage =
    "SSH authentication failed. Check that the selected public key is added to the Git host and "
    "that the private key does not require a passphrase; for background sync, generate a "
    "dedicated Penlore SSH key.";

class CommitSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
    ASSERT_TRUE(create_layout(repo).ok());
  }

  // A bare "origin" that the repository pulls from and pushes to.
  void add_origin() {
    origin = testing::make_bare_remote(home.path() / "origin.git");
    ASSERT_EQ(git("remote add origin " + sh_quote(origin)), "");
    testing::write_repo_config(repo, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
  }

  std::string git(const std::string& args, const fs::path& dir = fs::path()) {
    return shell_output("git -C " + sh_quote(dir.empty() ? repo : dir) + " " + args + " 2>&1");
  }

  void write(const std::string& rel, const std::string& text) {
    testing::write_file(repo / rel, text);
  }

  testing::TempHome home;
  fs::path repo = home.data_dir();
  fs::path origin;
};

TEST_F(CommitSyncTest, CommitsAsPenloreAndPushes) {
  add_origin();
  write("notes/manual/a.md", "# A\n");
  auto outcome = commit_and_sync(repo, "note: a");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_TRUE(outcome->pushed);
  EXPECT_FALSE(outcome->push_error.has_value());
  EXPECT_EQ(git("log -1 --format='%an|%ae|%cn|%s' main", origin),
            "Penlore|sync@penlore.app|Penlore|note: a");
  // The first commit of an empty repository is a root commit.
  EXPECT_EQ(git("rev-list --parents -n 1 HEAD"), git("rev-parse HEAD"));

  // Nothing changed: no commit, but the pull and push still run.
  outcome = commit_and_sync(repo, "again");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_FALSE(outcome->committed);
  EXPECT_TRUE(outcome->pushed);
  EXPECT_EQ(git("rev-list --count HEAD"), "1");
}

// A commit with nothing to commit writes nothing into .git: git's index
// stays the file it found (no write, no flush); one with a change writes it.
TEST_F(CommitSyncTest, NothingToCommitLeavesGitsIndexFileAsItWas) {
  write("notes/manual/a.md", "# A\n");
  // Dated before any index, so that no entry is racily clean.
  ASSERT_EQ(testing::run_shell("find " + sh_quote(repo) + " -path " + sh_quote(repo / ".git") +
                               " -prune -o -type f -exec touch -d 2020-01-01 {} +"),
            0);
  ASSERT_TRUE(commit_all(repo, "first").value().committed);
  const fs::path index = repo / ".git/index";
  auto stamp = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(index.c_str(), &info), 0);
    return std::tuple(info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size);
  };
  const auto before = stamp();
  for (int round = 0; round < 2; ++round) {
    auto idle = commit_all(repo, "again");
    ASSERT_TRUE(idle.ok()) << idle.error();
    EXPECT_FALSE(idle->committed);
    EXPECT_EQ(stamp(), before) << "round " << round;
  }
  write("notes/manual/a.md", "# A\nmore\n");
  ASSERT_TRUE(commit_all(repo, "changed").value().committed);
  EXPECT_NE(stamp(), before);
  EXPECT_EQ(git("status --porcelain"), "");
}

// The tree git's index file keeps for its whole working tree: git writes it
// as the root entry of its TREE extension ("\0<entries> <subtrees>\n" and
// the tree's id), with -1 entries and no id when it is not at hand.
std::string index_root_tree(const fs::path& index_file) {
  const std::string bytes = testing::read_file(index_file);
  const size_t at = bytes.find("TREE");
  if (at == std::string::npos || bytes.size() < at + 9 || bytes[at + 8] != '\0') return "none";
  const size_t end = bytes.find('\n', at + 9);
  if (end == std::string::npos) return "none";
  if (bytes.compare(at + 9, 2, "-1") == 0) return "not at hand";
  std::string hex;
  for (size_t i = end + 1; i < end + 21 && i < bytes.size(); ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
    hex += two;
  }
  return hex;
}

// A pull that moves the working tree leaves git's index with HEAD's trees at
// hand, as a commit does, so that the syncs with nothing to do after it do
// not hash every folder again to learn that nothing is staged.
TEST_F(CommitSyncTest, APullLeavesHeadsTreesAtHandInGitsIndex) {
  add_origin();
  write("notes/manual/a.md", "a\n");
  ASSERT_TRUE(commit_and_sync(repo, "a").ok());
  EXPECT_EQ(index_root_tree(repo / ".git/index"), git("rev-parse HEAD^{tree}"));

  const fs::path other = home.path() / "other";
  ASSERT_EQ(testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other)), 0);
  for (const char* rel : {"notes/manual/b.md", "notes/manual/deep/c.md", "plans/d.md"}) {
    testing::write_file(other / rel, std::string(rel) + "\n");
  }
  git("add -A", other);
  git("commit -qm more", other);
  git("push -q origin main", other);

  auto outcome = commit_and_sync(repo, "nothing");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("");
  EXPECT_EQ(testing::read_file(repo / "notes/manual/deep/c.md"), "notes/manual/deep/c.md\n");
  EXPECT_EQ(index_root_tree(repo / ".git/index"), git("rev-parse HEAD^{tree}"));
  EXPECT_EQ(git("status --porcelain"), "");
}

TEST_F(CommitSyncTest, WithoutRemoteCommitsOnlyAndStagesDeletionsButNotIgnoredFiles) {
  write("notes/manual/keep.md", "keep\n");
  write("notes/manual/gone.md", "gone\n");
  write(".metadata/index.db", "ignored\n");
  auto outcome = commit_and_sync_locked(repo, "first");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_FALSE(outcome->pushed);
  EXPECT_FALSE(outcome->push_error.has_value());
  EXPECT_EQ(git("ls-files"), ".gitignore\nnotes/manual/gone.md\nnotes/manual/keep.md");

  fs::remove(repo / "notes/manual/gone.md");
  outcome = commit_all(repo, "delete");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_EQ(git("ls-files"), ".gitignore\nnotes/manual/keep.md");
  EXPECT_EQ(git("status --porcelain"), "");
  EXPECT_EQ(git("log --format=%s"), "delete\nfirst");
}

// The commit stages exactly what git's status reports, and so commits what
// `git add -A` would, less the local-only folders.
TEST_F(CommitSyncTest, CommitStagesEveryKindOfChangeTheStatusReports) {
  write(".gitignore", ".metadata/\n*.log\n");
  write("notes/manual/modified.md", "old\n");
  write("notes/manual/deleted.md", "old\n");
  write("notes/manual/old-name.md", "renamed\n");
  write("notes/manual/forced.log", "old\n");
  write(".metadata/tracked.toml", "old\n");
  write("notes/manual/was-file.md", "file\n");
  write("plans/folder/a.md", "in a folder\n");
  write("imports/linked/a.md", "in a folder\n");
  // Changed later within the tick the index is written in, its stat data
  // as they were: only its content can tell (ctime, which would differ, is
  // not trusted here).
  const fs::path racy = repo / "notes/manual/racy.md";
  write("notes/manual/racy.md", "aaaa\n");
  const fs::file_time_type tick = fs::last_write_time(racy) - std::chrono::hours(24);
  fs::last_write_time(racy, tick);
  ASSERT_EQ(git("config core.trustctime false"), "");
  ASSERT_EQ(git("add -A"), "");
  ASSERT_EQ(git("add -f notes/manual/forced.log .metadata/tracked.toml"), "");
  ASSERT_EQ(git("commit -q -m first"), "");

  struct Case {
    const char* name;
    std::function<void()> change;
    const char* path;
    std::optional<std::string> committed;  // none: not in the commit
  };
  const Case cases[] = {
      {"added", [&] { write("notes/manual/added.md", "new\n"); }, "notes/manual/added.md",
       "new\n"},
      {"added in a new folder", [&] { write("clips/2024-05-01/deep/c.md", "clip\n"); },
       "clips/2024-05-01/deep/c.md", "clip\n"},
      {"modified", [&] { write("notes/manual/modified.md", "new\n"); },
       "notes/manual/modified.md", "new\n"},
      {"deleted", [&] { fs::remove(repo / "notes/manual/deleted.md"); },
       "notes/manual/deleted.md", std::nullopt},
      {"renamed, old name",
       [&] { fs::rename(repo / "notes/manual/old-name.md", repo / "notes/manual/new-name.md"); },
       "notes/manual/old-name.md", std::nullopt},
      {"renamed, new name", [] {}, "notes/manual/new-name.md", "renamed\n"},
      {"ignored", [&] { write("notes/manual/debug.log", "noise\n"); }, "notes/manual/debug.log",
       std::nullopt},
      {"ignored but tracked", [&] { write("notes/manual/forced.log", "new\n"); },
       "notes/manual/forced.log", "new\n"},
      {".metadata, new", [&] { write(".metadata/index.db", "local\n"); }, ".metadata/index.db",
       std::nullopt},
      {".metadata, tracked before", [&] { write(".metadata/tracked.toml", "local\n"); },
       ".metadata/tracked.toml", std::nullopt},
      {"a file replaced by a folder",
       [&] {
         fs::remove(repo / "notes/manual/was-file.md");
         write("notes/manual/was-file.md/inner.md", "inner\n");
       },
       "notes/manual/was-file.md/inner.md", "inner\n"},
      {"a folder replaced by a file",
       [&] {
         fs::remove_all(repo / "plans/folder");
         write("plans/folder", "now a file\n");
       },
       "plans/folder", "now a file\n"},
      {"a folder replaced by a file, its old file", [] {}, "plans/folder/a.md", std::nullopt},
      {"a folder replaced by a link",
       [&] {
         fs::remove_all(repo / "imports/linked");
         fs::create_directory_symlink("../plans", repo / "imports/linked");
       },
       "imports/linked/a.md", std::nullopt},
      // Last: the index is not written again before the commit.
      {"changed in the tick the index was written",
       [&] {
         write("notes/manual/racy.md", "bbbb\n");
         fs::last_write_time(racy, tick);
         fs::last_write_time(repo / ".git/index", tick);
       },
       "notes/manual/racy.md", "bbbb\n"},
  };
  for (const Case& c : cases) c.change();
  auto outcome = commit_all(repo, "changes");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  for (const Case& c : cases) {
    const std::string shown = git("show HEAD:" + std::string(c.path));
    if (c.committed) {
      EXPECT_EQ(shown + "\n", *c.committed) << c.name;
    } else {
      EXPECT_NE(shown.find("fatal:"), std::string::npos) << c.name << ": " << shown;
    }
  }
  // Nothing is left to stage; the local-only files stay on disk.
  EXPECT_EQ(git("status --porcelain"), "");
  EXPECT_EQ(testing::read_file(repo / ".metadata/tracked.toml"), "local\n");
}

TEST_F(CommitSyncTest, CommitFillsTodaysBareDateBeforeCommitting) {
  auto today = shell_output("date +%Y-%m-%d");
  write("notes/manual/t.md", "---\nupdated: " + today + "\n---\nbody\n");
  ASSERT_TRUE(commit_all(repo, "stamp").ok());
  auto committed = git("show HEAD:notes/manual/t.md");
  EXPECT_NE(committed.find("updated: " + today + "T"), std::string::npos) << committed;
}

TEST_F(CommitSyncTest, NotARepositoryIsTheLibraryError) {
  fs::remove_all(repo / ".git");
  auto outcome = commit_all(repo, "x");
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().find("could not find repository"), std::string::npos)
      << outcome.error();
}

TEST_F(CommitSyncTest, ConflictEndsInTheirsMergeKeepingTheLocalCommit) {
  add_origin();
  write("notes/manual/shared.md", "line one\n");
  ASSERT_TRUE(commit_and_sync(repo, "base").ok());

  auto other = home.path() / "other";
  ASSERT_EQ(testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other)), 0);
  testing::write_file(other / "notes/manual/shared.md", "remote line\n");
  git("commit -qam remote-edit", other);
  git("push -q origin main", other);

  write("notes/manual/shared.md", "local line\n");
  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync(repo, "local-edit");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("");

  EXPECT_EQ(git("log -1 --format=%s"), "auto: merge remote (theirs)");
  EXPECT_EQ(testing::read_file(repo / "notes/manual/shared.md"), "remote line\n");
  auto local_commit = git("log --format=%H --grep=local-edit");
  ASSERT_FALSE(local_commit.empty());
  EXPECT_EQ(git("merge-base --is-ancestor " + local_commit + " HEAD; echo $?"), "0");
  EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));
  EXPECT_EQ(git("status --porcelain"), "");

  // Built beside the working tree: no rebase or merge is ever left to abort.
  const std::string expected[] = {
      "[penlore] Rebase failed, trying merge fallback: ",
      "[penlore] Merge had conflicts, trying -X theirs: CONFLICT (content): Merge conflict in "
      "notes/manual/shared.md\n",
      "[penlore] Kept the local version of notes/manual/shared.md as notes/manual/shared.conflict-",
      "[penlore] Merge -X theirs succeeded, sync recovered\n",
  };
  size_t at = 0;
  for (const auto& line : expected) {
    size_t found = err.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << err;
    at = found + line.size();
  }
  EXPECT_EQ(err.find("Merge pull succeeded"), std::string::npos) << err;
  EXPECT_EQ(err.find("stuck"), std::string::npos) << err;
  ASSERT_EQ(outcome->kept.paths(KeptKind::local_copy).size(), 1u);
  EXPECT_NE(testing::read_file(repo / outcome->kept.paths(KeptKind::local_copy)[0]).find("local line"),
            std::string::npos);
}

// The sync starts no rebase or merge: one left stopped is the user's. It is
// refused with its way out, never aborted, and nothing is committed until
// the user has ended it, even one git itself could not abort.
TEST_F(CommitSyncTest, LeftoverRebaseOrMergeIsTheUsersAndRefusedUntilItIsEnded) {
  write("a.md", "a\n");
  ASSERT_TRUE(commit_all(repo, "a").ok());
  const std::string head = git("rev-parse HEAD");
  struct Leftover {
    fs::path state;
    std::string told;
  };
  const std::string nothing_moved =
      " Nothing was committed, pulled or pushed, and what was written here stays in the folder.";
  const Leftover leftovers[] = {
      {repo / ".git/rebase-apply",
       "A rebase stopped in ~/.penlore: finish it with `git rebase --continue`, or end it with "
       "`git rebase --abort`, which also drops every change written in the folder since the "
       "rebase stopped, in any note (copy what you want to keep first), then sync again." +
           nothing_moved},
      {repo / ".git/MERGE_HEAD",
       "A merge stopped in ~/.penlore: resolve each conflict, mark it with `git add` and finish "
       "the merge with `git commit`, or end it with `git merge --abort`, which drops what was "
       "written in the notes it stopped on, then sync again." +
           nothing_moved},
  };
  for (const Leftover& left : leftovers) {
    if (left.state.filename() == "MERGE_HEAD") {
      testing::write_file(left.state, head + "\n");
    } else {
      fs::create_directories(left.state);
    }
    write("b.md", "b " + left.state.filename().string() + "\n");
    for (int run = 0; run < 2; ++run) {
      ::testing::internal::CaptureStderr();
      auto outcome = commit_all(repo, "b");
      const std::string err = ::testing::internal::GetCapturedStderr();
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(), left.told);
      EXPECT_EQ(err, "[penlore] " + left.told + "\n");
      EXPECT_TRUE(fs::exists(left.state));
      EXPECT_EQ(git("rev-parse HEAD"), head);
    }
    // The user ends it.
    fs::remove_all(left.state);
    auto outcome = commit_all(repo, "b");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome->committed);
    EXPECT_EQ(git("show --format= --name-only HEAD"), "b.md");
    EXPECT_EQ(git("rev-list --parents -n 1 HEAD").size(), 2 * 40 + 1u);  // one parent
    ASSERT_EQ(git("reset -q --hard " + head), "");
  }
}

TEST_F(CommitSyncTest, StaleGitLockFilesAreClearedUnderTheNetworkLock) {
  write("a.md", "a\n");
  ASSERT_TRUE(commit_all(repo, "a").ok());
  write("b.md", "b\n");
  const fs::path index_lock = repo / ".git/index.lock";
  const fs::path branch_lock = repo / ".git/refs/heads/main.lock";
  auto age = [](const fs::path& file, int seconds) {
    testing::write_file(file, "");
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  };

  // A fresh lock while a commit is under way may be that commit's: it stays.
  age(index_lock, 5);
  {
    auto committing = acquire_metadata_lock(repo, kCommitLockFile);
    ASSERT_TRUE(committing.has_value());
    EXPECT_EQ(clear_stale_git_locks(repo), 0u);
    EXPECT_TRUE(fs::exists(index_lock));
    // Older than a minute, it is no commit's any more.
    ::testing::internal::CaptureStderr();
    age(index_lock, 120);
    EXPECT_EQ(clear_stale_git_locks(repo), 1u);
    ::testing::internal::GetCapturedStderr();
  }

  // Left by a git that is still working in the repository: it stays too,
  // however old.
  age(index_lock, 120);
  age(branch_lock, 120);
  // A git that waits for input on a pipe this test holds.
  std::unique_ptr<FILE, int (*)(FILE*)> busy_git(
      popen(("cd " + sh_quote(repo) + " && exec git cat-file --batch >/dev/null").c_str(), "w"),
      &pclose);
  ASSERT_NE(busy_git, nullptr);
  for (int i = 0; i < 6000 && !git_process_running_in(repo); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(git_process_running_in(repo));
  EXPECT_EQ(clear_stale_git_locks(repo), 0u);
  EXPECT_TRUE(fs::exists(index_lock));
  busy_git.reset();

  // Nobody at work: both go, logged, and the sync goes on.
  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync_locked(repo, "unblocked");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_FALSE(fs::exists(index_lock));
  EXPECT_FALSE(fs::exists(branch_lock));
  EXPECT_NE(err.find("[penlore] Removed stale lock file " + index_lock.string()), std::string::npos)
      << err;
  EXPECT_NE(err.find("[penlore] Removed stale lock file " + branch_lock.string()),
            std::string::npos)
      << err;
}

TEST_F(CommitSyncTest, BrokenConfigFailsTheSyncNamingTheFileAfterCommitting) {
  add_origin();
  testing::write_file(repo / ".metadata/config.toml", "lang = \"en\"\n[git\nremote = \"x\"\n");
  write("a.md", "a\n");
  auto outcome = commit_and_sync_locked(repo, "a");
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().find("Cannot read the configuration file " +
                                 (repo / ".metadata/config.toml").string() + ": "),
            std::string::npos)
      << outcome.error();
  EXPECT_NE(outcome.error().find("line 2"), std::string::npos) << outcome.error();
  EXPECT_EQ(git("log --format=%s"), "a");
}

TEST_F(CommitSyncTest, FilesVanishingWhileStagedAreCommittedAsDeleted) {
  write("notes/manual/keep.md", "keep\n");
  // An editor writing and removing temporary files all the time.
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (int i = 0; !stop; ++i) {
      const fs::path file = repo / "notes/manual" / ("draft-" + std::to_string(i % 50) + ".md~");
      testing::write_file(file, "temporary\n");
      std::error_code ec;
      fs::remove(file, ec);
    }
  });
  int failures = 0;
  for (int run = 0; run < 40; ++run) {
    write("notes/manual/keep.md", "keep " + std::to_string(run) + "\n");
    auto outcome = commit_all(repo, "run " + std::to_string(run));
    if (!outcome.ok()) {
      ++failures;
      ADD_FAILURE() << outcome.error();
    }
  }
  stop = true;
  churn.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(git("show HEAD:notes/manual/keep.md"), "keep 39");
}

// A writer that appends a line to a file while git reads it: libgit2 asks
// the filters of a path (its attribute `filter=written-while-read`) between
// taking the file's size and reading its bytes, and this filter writes the
// file then, as many times as `writes_left` says.
struct WriterBetweenSizeAndRead {
  static inline fs::path root;
  static inline int writes_left = 0;

  static int check(git_filter*, void**, const git_filter_source* source, const char**) {
    if (writes_left > 0) {
      --writes_left;
      std::ofstream(root / git_filter_source_path(source), std::ios::app) << "written meanwhile\n";
    }
    return GIT_PASSTHROUGH;
  }

  static void install(const fs::path& repo) {
    static git_filter filter = [] {
      git_filter made = GIT_FILTER_INIT;
      made.attributes = "filter=written-while-read";
      made.check = &check;
      return made;
    }();
    static const int registered = [] {
      git2_init();
      return git_filter_register("written-while-read", &filter, GIT_FILTER_DRIVER_PRIORITY);
    }();
    ASSERT_EQ(registered, 0);
    root = repo;
  }
};

TEST_F(CommitSyncTest, AFileWrittenWhileReadIsReadAgainOrWaitsNamedWhileTheRestIsCommitted) {
  WriterBetweenSizeAndRead::install(repo);
  write(".gitattributes", "notes/manual/draft.md filter=written-while-read\n");
  write("notes/manual/draft.md", "draft\n");
  write("notes/manual/beside.md", "beside\n");
  struct Case {
    const char* name;
    int writes;
    bool waits;
  };
  for (const Case& c : {Case{"written once", 1, false}, Case{"written at every read", 1000, true}}) {
    SCOPED_TRACE(c.name);
    write("notes/manual/draft.md", std::string("draft of ") + c.name + "\n");
    write("notes/manual/beside.md", std::string("beside ") + c.name + "\n");
    WriterBetweenSizeAndRead::writes_left = c.writes;
    auto outcome = commit_all(repo, c.name);
    const int writes = c.writes - WriterBetweenSizeAndRead::writes_left;
    WriterBetweenSizeAndRead::writes_left = 0;
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(git("show HEAD:notes/manual/beside.md"), std::string("beside ") + c.name);
    const std::string draft = testing::read_file(repo / "notes/manual/draft.md");
    if (!c.waits) {
      EXPECT_EQ(git("show HEAD:notes/manual/draft.md") + "\n", draft);
      EXPECT_TRUE(outcome->left_out.empty());
      continue;
    }
    EXPECT_GT(writes, 1);
    EXPECT_NE(git("show HEAD:notes/manual/draft.md") + "\n", draft);
    EXPECT_EQ(outcome->left_out,
              (std::vector<LeftOutFile>{{"notes/manual/draft.md",
                                         "written again while it was read; the next sync takes it"}}));
    // Once nobody writes it, the next commit takes it.
    outcome = commit_all(repo, "after");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome->left_out.empty());
    EXPECT_EQ(git("show HEAD:notes/manual/draft.md") + "\n", draft);
  }
}

TEST_F(CommitSyncTest, DivergedClonesConvergeOnAMachineWithoutAGitIdentity) {
  add_origin();
  write("notes/manual/a.md", "a\n");
  ASSERT_TRUE(commit_and_sync(repo, "a").ok());
  auto other = home.path() / "other";
  git("clone -q " + sh_quote(origin) + " " + sh_quote(other), home.path());
  testing::write_file(other / "notes/manual/b.md", "b\n");
  git("add -A", other);
  git("commit -qm b", other);
  git("push -q origin main", other);

  // git may not guess an identity here: no name, no address, no guessing.
  testing::write_file(home.path() / ".gitconfig", "[user]\n\tuseConfigOnly = true\n");
  unsetenv("EMAIL");
  unsetenv("GIT_AUTHOR_NAME");
  unsetenv("GIT_AUTHOR_EMAIL");
  unsetenv("GIT_COMMITTER_NAME");
  unsetenv("GIT_COMMITTER_EMAIL");
  write("notes/manual/c.md", "c\n");
  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync(repo, "c");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("") << err;
  EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));
  EXPECT_EQ(git("ls-tree -r --name-only main notes", origin),
            "notes/manual/a.md\nnotes/manual/b.md\nnotes/manual/c.md");
}

TEST_F(CommitSyncTest, HangingRemoteCostsOneTimeOutAndReadsAsANetworkFailure) {
  // Network steps hang until killed; local steps run the real git.
  auto real_git = shell_output("command -v git");
  auto bin = testing::install_fake_git(
      home.path(),
      "case \"$1\" in pull|fetch|push) echo \"$1\" >> \"$(dirname \"$0\")/calls\"; "
      "exec sleep 60 ;; esac\nexec " +
          real_git + " \"$@\"");
  add_origin();
  setenv("PENLORE_GIT_TIMEOUT_SECS", "1", 1);
  write("a.md", "a\n");
  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync_locked(repo, "offline");
  std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("PENLORE_GIT_TIMEOUT_SECS");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_FALSE(outcome->pushed);
  // The fetch stopped working and was ended; no later network step was
  // started: no push waits for the silent server again.
  EXPECT_EQ(testing::read_file(bin / "calls"), "fetch\n");
  ASSERT_TRUE(outcome->push_error.has_value());
  EXPECT_EQ(outcome->push_error->rfind("Network connection failed.", 0), 0u)
      << *outcome->push_error;
  EXPECT_NE(outcome->push_error->find("timed out after 1s"), std::string::npos)
      << *outcome->push_error;
  EXPECT_NE(err.find("Pull skipped: network unreachable"), std::string::npos) << err;
  EXPECT_EQ(err.find("Merge had conflicts"), std::string::npos) << err;

  // The next sync has a deadline of its own.
  testing::install_fake_git(home.path(), "exec " + real_git + " \"$@\"");
  outcome = commit_and_sync_locked(repo, "online");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("");
}

TEST_F(CommitSyncTest, UnreachableRemoteIsNeitherAnErrorNorAPull) {
  git("remote add origin https://nonexistent.invalid/r.git");
  testing::write_repo_config(repo, "remote = \"https://nonexistent.invalid/r.git\"\n");
  write("a.md", "a\n");
  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync(repo, "offline");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_FALSE(outcome->pushed);
  ASSERT_TRUE(outcome->push_error.has_value());
  EXPECT_EQ(outcome->push_error->rfind("Network connection failed.", 0), 0u)
      << *outcome->push_error;
  EXPECT_EQ(err, "[penlore] Pull skipped: network unreachable\n");

  ::testing::internal::CaptureStderr();
  PullReport report = pre_sync_pull(repo);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(report.pulled);
  EXPECT_FALSE(report.recovered);
  EXPECT_EQ(report.pull_message, "pull did not complete; continuing with local data");
}

TEST_F(CommitSyncTest, FailedFetchDoesNotCountTheStaleMergeAsAPull) {
  // Every network step fails with a text the pull does not take for an
  // unreachable host; local steps run the real git.
  auto real_git = shell_output("command -v git");
  testing::install_fake_git(home.path(),
                            "case \"$1\" in pull|fetch) echo 'remote: Repository not found.' >&2; "
                            "echo 'fatal: Could not read from remote repository.' >&2; exit 128 ;; "
                            "esac\nexec " +
                                real_git + " \"$@\"");
  add_origin();
  write("a.md", "a\n");
  ::testing::internal::CaptureStderr();
  bool pulled = pull_with_report(repo).pulled;
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(pulled);
  EXPECT_NE(err.find("[penlore] All pull strategies failed: remote: Repository not found."),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("sync recovered"), std::string::npos) << err;
}

TEST_F(CommitSyncTest, OneSyncFetchesOnceAndAgainOnlyWhenTheRemoteMovedMeanwhile) {
  add_origin();
  write("notes/manual/a.md", "a\n");
  ASSERT_TRUE(commit_and_sync(repo, "a").ok());
  const fs::path other = home.path() / "other";
  ASSERT_EQ(testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other)), 0);
  // Every fetch is counted; with `race` in place, the first push finds that
  // another machine pushed since this sync fetched.
  const fs::path race = home.path() / "race";
  auto real_git = shell_output("command -v git");
  auto bin = testing::install_fake_git(
      home.path(), "case \"$1\" in fetch) echo fetch >> \"$(dirname \"$0\")/calls\" ;;\n"
                   "push) if [ -e " + sh_quote(race.string()) + " ]; then rm " + sh_quote(race.string()) +
                   "; " + real_git + " -C " + sh_quote(other.string()) + " pull -q --rebase origin main; echo b > " +
                   sh_quote((other / "notes/manual/b.md").string()) + "; " + real_git +
                   " -C " + sh_quote(other.string()) + " add -A; " + real_git + " -C " +
                   sh_quote(other.string()) + " commit -qm b; " + real_git + " -C " +
                   sh_quote(other.string()) + " push -q origin main; fi ;; esac\nexec " + real_git +
                   " \"$@\"");
  auto fetches = [&] {
    const std::string calls = testing::read_file(bin / "calls");
    return std::count(calls.begin(), calls.end(), '\n');
  };

  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "the remote moved" : "the remote stood still");
    if (moved) testing::write_file(race, "");
    fs::remove(bin / "calls");
    // A sync as the sync button runs it: a pull, then the commit's.
    SyncRunScope one_sync;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(pull_with_report(repo).pulled);
    write("notes/manual/c.md", moved ? "moved\n" : "still\n");
    auto outcome = commit_and_sync(repo, "c");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("") << err;
    EXPECT_EQ(fetches(), moved ? 2 : 1) << err;
    EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));
  }
  EXPECT_TRUE(fs::exists(repo / "notes/manual/b.md"));
}

// A note the remote also changed, saved here again while the sync merges
// (every time git merges, as a user who keeps typing would): the sync
// commits each save and tries again; while the saves go on it says that
// the note was saved during the sync, never that the remote changed, and
// pushes nothing the remote would refuse. Once the saves stop, the next
// sync merges both sides.
TEST_F(CommitSyncTest, SavesDuringTheSyncAreToldAsSuchAndMergedByTheNextSync) {
  add_origin();
  write("notes/manual/agenda.md", "# Agenda\n\nbase\n");
  ASSERT_TRUE(commit_and_sync(repo, "base").ok());
  const fs::path other = home.path() / "other";
  ASSERT_EQ(testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other)), 0);
  testing::write_file(other / "notes/manual/agenda.md", "# Agenda\n\nbase\nthere\n");
  ASSERT_EQ(git("commit -qam there", other), "");
  ASSERT_EQ(git("push -q origin HEAD:main", other), "");

  const fs::path note = repo / "notes/manual/agenda.md";
  const std::string real_git = shell_output("command -v git");
  testing::install_fake_git(home.path(), "case \" $* \" in *\" merge-tree \"*) echo \"saved $$\" >> " +
                                             sh_quote(note.string()) + " ;; esac\nexec " + real_git +
                                             " \"$@\"");
  write("notes/manual/agenda.md", "# Agenda\n\nbase\nhere\n");
  auto outcome = commit_and_sync(repo, "here");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_FALSE(outcome->pushed);
  EXPECT_EQ(outcome->push_error, std::nullopt);
  ASSERT_EQ(outcome->postponed, std::optional<std::string>("notes/manual/agenda.md"));
  EXPECT_NE(postponed_sync_message(*outcome->postponed).find("notes/manual/agenda.md"),
            std::string::npos);

  testing::install_fake_git(home.path(), "exec " + real_git + " \"$@\"");
  outcome = commit_and_sync(repo, "stopped typing");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("");
  EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));
  const std::string tip = git("grep -h -e there -e here main", origin);
  EXPECT_NE(tip.find("there"), std::string::npos) << tip;
  EXPECT_NE(tip.find("here"), std::string::npos) << tip;
}

TEST_F(CommitSyncTest, PreSyncPullPullsWithARemoteAndSkipsAMissingFolder) {
  add_origin();
  write("a.md", "a\n");
  ASSERT_TRUE(commit_and_sync(repo, "a").ok());
  PullReport report = pre_sync_pull(repo);
  EXPECT_TRUE(report.pulled);
  EXPECT_FALSE(report.pull_message.has_value());

  report = pre_sync_pull(home.path() / "missing");
  EXPECT_FALSE(report.pulled);
  EXPECT_FALSE(report.recovered);
  EXPECT_FALSE(report.pull_message.has_value());
}

// A fake git whose pushes answer from a script; every call is logged.
class PushTest : public CommitSyncTest {
 protected:
  void fake_push(const std::string& answer) {
    bin = testing::install_fake_git(home.path(),
                                    "echo \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
                                    "n=$(grep -c . \"$(dirname \"$0\")/calls\")\n" +
                                        answer);
    testing::write_repo_config(repo, "remote = \"git@github.com:a/b.git\"\nbranch = \"main\"\n");
  }
  std::string calls() { return testing::read_file(bin / "calls"); }

  PushOutcome push() {
    return push_with_retries(repo,
                             [this](std::chrono::milliseconds d) { sleeps.push_back(d.count()); });
  }

  fs::path bin;
  std::vector<long> sleeps;
};

TEST_F(PushTest, ThrottledThreeTimesThenAcceptedSucceedsOnAttemptFour) {
  fake_push("[ \"$n\" -lt 4 ] && { echo 'remote: error: Too Many Requests' >&2; exit 1; }\nexit 0");
  PushOutcome outcome = push();
  EXPECT_TRUE(outcome.pushed);
  EXPECT_FALSE(outcome.error.has_value());
  EXPECT_EQ(sleeps, (std::vector<long>{500, 1500, 3500}));
  std::string one = "push -u --end-of-options origin HEAD:refs/heads/main\n";
  EXPECT_EQ(calls(), one + one + one + one);
}

TEST_F(PushTest, FourTransientFailuresGiveTheLastMessage) {
  fake_push("echo \"fatal: rpc error attempt $n\" >&2; exit 1");
  PushOutcome outcome = push();
  EXPECT_FALSE(outcome.pushed);
  EXPECT_EQ(outcome.error, "fatal: rpc error attempt 4");
  EXPECT_EQ(sleeps.size(), 3u);
}

TEST_F(PushTest, AuthenticationFailureIsTriedOnce) {
  fake_push(
      "printf 'git@github.com: Permission denied (publickey).\\r\\nfatal: Could not read from "
      "remote repository.\\n' >&2; exit 128");
  PushOutcome outcome = push();
  EXPECT_FALSE(outcome.pushed);
  EXPECT_EQ(outcome.error, std::string(kSshMessage) +
                               " Details: git@github.com: Permission denied (publickey).\r\n"
                               "fatal: Could not read from remote repository.");
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(calls(), "push -u --end-of-options origin HEAD:refs/heads/main\n");
}

TEST_F(PushTest, JudgingOneAttempt) {
  struct Case {
    std::string answer;
    bool pushed;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"echo 'Everything up-to-date'; exit 1", true, std::nullopt},
      {"echo 'branch is up to date' >&2; exit 1", true, std::nullopt},
      {"exit 1", false, "git push exited with code 1 without a message"},
      {"kill -KILL $$", false, "git push was ended by signal SIGKILL before it finished"},
      {"echo 'Writing objects: 50%' >&2; kill -TERM $$", false,
       "git push was ended by signal SIGTERM before it finished\nWriting objects: 50%"},
      {"echo 'out only'; exit 1", false, "out only"},
      {"echo 'https://me:pw@host/r rejected' >&2; exit 1", false,
       "https://***:***@host/r rejected"},
  };
  for (const auto& c : cases) {
    fake_push(c.answer);
    PushOutcome outcome = push_branch(repo, "main");
    EXPECT_EQ(outcome.pushed, c.pushed) << c.answer;
    EXPECT_EQ(outcome.error, c.error) << c.answer;
  }
}

TEST_F(PushTest, BranchIsReadAgainForEveryAttempt) {
  // The first attempt switches the configured branch and fails transiently.
  fake_push("if [ \"$n\" -eq 1 ]; then printf 'lang = \"en\"\\n[git]\\nbranch = \"dev\"\\n' > " +
            sh_quote(repo / ".metadata/config.toml") +
            "; echo 'connection reset' >&2; exit 1; fi\nexit 0");
  EXPECT_TRUE(push().pushed);
  EXPECT_EQ(calls(),
            "push -u --end-of-options origin HEAD:refs/heads/main\n"
            "push -u --end-of-options origin HEAD:refs/heads/dev\n");
}

TEST_F(PushTest, BranchThatReadsAsAnOptionIsNeverPassedToGit) {
  fake_push("exit 0");
  testing::write_repo_config(repo, "remote = \"x\"\nbranch = \"--upload-pack=touch pwned\"\n");
  PushOutcome outcome = push();
  EXPECT_FALSE(outcome.pushed);
  EXPECT_EQ(outcome.error, "'--upload-pack=touch pwned' is not a valid branch name");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(pull_with_report(repo).pulled);
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "[penlore] Pull command error: '--upload-pack=touch pwned' is not a valid branch name\n");
  EXPECT_EQ(calls(), "");
  EXPECT_FALSE(push_branch(repo, "-f").pushed);
  EXPECT_EQ(calls(), "");
}

TEST_F(CommitSyncTest, LockedOperationsOfTwoThreadsRunOneAfterTheOther) {
  auto held = acquire_network_lock(repo);
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(fs::exists(repo / ".metadata/git-network.lock"));
  std::atomic<bool> released{false};
  bool ran_after_release = false;
  std::thread other([&] { with_network_lock(repo, [&] { ran_after_release = released.load(); }); });
  ASSERT_TRUE(testing::someone_waits_for(repo / ".metadata/git-network.lock"));
  released = true;
  held.reset();
  other.join();
  EXPECT_TRUE(ran_after_release);
}

TEST_F(CommitSyncTest, LockedOperationWaitsForAnotherProcess) {
  auto lock_file = repo / ".metadata/git-network.lock";
  auto started = home.path() / "started";
  auto release = home.path() / "release";
  std::string script = "touch " + sh_quote(started) + "; while [ ! -e " + sh_quote(release) +
                       " ]; do sleep 0.02; done";
  std::string holder = "flock " + sh_quote(lock_file) + " sh -c " + sh_quote(script) + " &";
  ASSERT_EQ(testing::run_shell(holder), 0);
  ASSERT_TRUE(testing::file_appears(started)) << "the lock holder did not start";

  std::atomic<bool> released{false};
  bool ran_after_release = false;
  std::thread waiter([&] {
    auto outcome = commit_and_sync_locked(repo, "locked");
    ran_after_release = released.load() && outcome.ok();
  });
  ASSERT_TRUE(testing::someone_waits_for(repo / ".metadata/git-network.lock"));
  released = true;
  testing::write_file(release, "");
  waiter.join();
  EXPECT_TRUE(ran_after_release);
}

TEST_F(CommitSyncTest, LockThatCannotBeTakenWarnsAndRunsAnyway) {
  fs::remove_all(repo / ".metadata");
  write(".metadata", "a plain file\n");
  write("a.md", "a\n");
  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync_locked(repo, "unlocked");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_EQ(err,
            "[penlore] Warning: could not acquire .metadata/git-network.lock; remote git "
            "operations may race with other processes.\n");
}

}  // namespace
}  // namespace penlore
