#include "sync/remote/repo_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "git_fixtures.h"
#include "sync/remote/repo_setup.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::make_bare_remote;
using testing::run_shell;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;
using testing::write_git_identity;
using testing::write_repo_config;

// A data directory with one pushed commit, "origin" a local bare repository.
class RepoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    write_git_identity(home_.path());
    remote_ = make_bare_remote(home_.path() / "remote.git");
    repo_ = home_.data_dir();
    ASSERT_TRUE(init_repository(repo_, remote_.string()).ok());
    write_repo_config(repo_, "remote = " + toml_string(remote_.string()) + "\nbranch = \"main\"\n");
    write_file(repo_ / ".gitignore", ".metadata/\n");
    commit(repo_, "first");
  }

  static std::string toml_string(const std::string& text) { return "'" + text + "'"; }

  // Runs git in `dir` through the shell; the exit status.
  static int git(const fs::path& dir, const std::string& args) {
    return run_shell("git -C " + sh_quote(dir) + " " + args + " >/dev/null 2>&1");
  }

  static void commit(const fs::path& dir, const std::string& name) {
    write_file(dir / (name + ".md"), name + "\n");
    ASSERT_EQ(git(dir, "add -A"), 0);
    ASSERT_EQ(git(dir, "commit -q -m " + name), 0);
  }

  // A second clone that pushes `count` commits to the remote.
  void remote_gains(int count) {
    fs::path other = home_.path() / "other";
    if (!fs::exists(other)) {
      ASSERT_EQ(run_shell("git clone -q " + sh_quote(remote_) + " " + sh_quote(other)), 0);
    }
    for (int i = 0; i < count; ++i) commit(other, "other" + std::to_string(++other_commits_));
    ASSERT_EQ(git(other, "push -q origin main"), 0);
  }

  TempHome home_;
  fs::path remote_;
  fs::path repo_;
  int other_commits_ = 0;
};

TEST(AheadBehindNoRemote, ZeroWithoutRunningGit) {
  TempHome home;
  fs::create_directories(home.data_dir());
  fs::path bin = testing::install_fake_git(home.path(), "echo run >> \"$(dirname \"$0\")/runs\"");
  EXPECT_EQ(ahead_behind(home.data_dir()), (AheadBehind{0, 0}));
  write_repo_config(home.data_dir(), "remote = \"\"\nbranch = \"main\"\n");
  EXPECT_EQ(ahead_behind(home.data_dir()), (AheadBehind{0, 0}));
  EXPECT_FALSE(fs::exists(bin / "runs"));
}

TEST_F(RepoFixture, AheadBehindThroughTheUpstream) {
  ASSERT_EQ(git(repo_, "push -q -u origin main"), 0);
  commit(repo_, "local");
  EXPECT_EQ(ahead_behind(repo_), (AheadBehind{1, 0}));
  remote_gains(2);
  EXPECT_EQ(ahead_behind(repo_), (AheadBehind{1, 0}));  // not fetched yet
  ASSERT_EQ(git(repo_, "fetch -q origin"), 0);
  EXPECT_EQ(ahead_behind(repo_), (AheadBehind{1, 2}));
}

TEST_F(RepoFixture, UnpushedCountAsksTheRemote) {
  commit(repo_, "second");
  // Never pushed: the remote has neither the branch nor a HEAD, so every
  // local commit counts, and ahead_behind falls through to this count.
  EXPECT_EQ(unpushed_count(repo_), 2u);
  EXPECT_EQ(ahead_behind(repo_), (AheadBehind{2, 0}));
  EXPECT_EQ(unpushed_count_locked(repo_), 2u);

  ASSERT_EQ(git(repo_, "push -q origin main"), 0);
  EXPECT_EQ(unpushed_count(repo_), 0u);
  commit(repo_, "third");
  EXPECT_EQ(unpushed_count(repo_), 1u);
  // A remote commit missing locally cannot be counted against.
  remote_gains(1);
  EXPECT_EQ(unpushed_count(repo_), std::nullopt);
}

TEST_F(RepoFixture, RevListCount) {
  commit(repo_, "second");
  EXPECT_EQ(rev_list_count(repo_, "HEAD"), 2u);
  EXPECT_EQ(rev_list_count(repo_, "HEAD~1..HEAD"), 1u);
  EXPECT_EQ(rev_list_count(repo_, "origin/none..HEAD"), std::nullopt);
}

TEST_F(RepoFixture, RemoteDefaultBranchAndBranchExistence) {
  // Before the remote has any branch: the current branch.
  EXPECT_EQ(remote_default_branch(repo_), "main");
  ASSERT_EQ(git(repo_, "push -q origin main main:dev"), 0);
  ASSERT_EQ(git(remote_, "symbolic-ref HEAD refs/heads/dev"), 0);
  EXPECT_EQ(remote_default_branch(repo_), "dev");

  EXPECT_EQ(remote_branch_exists(repo_, "dev").value_or(false), true);
  auto missing = remote_branch_exists(repo_, "nope");
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_FALSE(*missing);
  auto option_like = remote_branch_exists(repo_, "--upload-pack=touch x");
  ASSERT_FALSE(option_like.ok());
  EXPECT_EQ(option_like.error(), "'--upload-pack=touch x' is not a valid branch name");

  ASSERT_EQ(git(repo_, "remote set-url origin " + sh_quote(home_.path() / "gone.git")), 0);
  auto unreachable = remote_branch_exists(repo_, "dev");
  ASSERT_FALSE(unreachable.ok());
  EXPECT_NE(unreachable.error().find("gone.git"), std::string::npos) << unreachable.error();
  EXPECT_EQ(remote_default_branch(repo_), "main");
}

TEST(RemoteBranchExists, FailingCommandWithoutStderr) {
  TempHome home;
  fs::create_directories(home.data_dir());
  testing::install_fake_git(home.path(), "exit 2");
  auto result = remote_branch_exists(home.data_dir(), "main");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "remote branch check failed");
}

TEST(RemoteDefaultBranch, SymrefListingIsParsed) {
  TempHome home;
  fs::create_directories(home.data_dir());
  testing::install_fake_git(home.path(),
                            "printf 'ref: refs/heads/trunk\\tHEAD\\r\\nabc123\\tHEAD\\n'");
  EXPECT_EQ(remote_default_branch(home.data_dir()), "trunk");
  testing::install_fake_git(home.path(), "printf 'abc123\\tHEAD\\n'");
  // No symbolic line and no repository: "main".
  EXPECT_EQ(remote_default_branch(home.data_dir()), "main");
}

TEST(InitRepository, NewFolderThenRepointedOrigin) {
  TempHome home;
  fs::path dir = home.path() / "fresh" / "data";
  auto created = init_repository(dir, "git@example.com:me/notes.git");
  ASSERT_TRUE(created.ok()) << created.error();
  created->reset();
  EXPECT_EQ(shell_output("git -C " + sh_quote(dir) + " symbolic-ref HEAD"), "refs/heads/main");
  EXPECT_NE(run_shell("git -C " + sh_quote(dir) + " rev-parse -q --verify HEAD >/dev/null"), 0);
  EXPECT_EQ(shell_output("git -C " + sh_quote(dir) + " remote get-url origin"),
            "git@example.com:me/notes.git");
  EXPECT_EQ(current_branch(dir), std::nullopt);  // unborn

  for (const char* url : {"git@example.com:me/notes.git", "https://example.com/me/other.git"}) {
    auto opened = init_repository(dir, url);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(shell_output("git -C " + sh_quote(dir) + " remote get-url origin"), url);
  }
  // An empty URL leaves "origin" alone.
  ASSERT_TRUE(init_repository(dir, "").ok());
  EXPECT_EQ(shell_output("git -C " + sh_quote(dir) + " remote get-url origin"),
            "https://example.com/me/other.git");

  fs::path no_remote = home.path() / "plain";
  ASSERT_TRUE(init_repository(no_remote, "").ok());
  EXPECT_NE(run_shell("git -C " + sh_quote(no_remote) + " remote get-url origin 2>/dev/null"), 0);
}

TEST_F(RepoFixture, SetUpOperations) {
  EXPECT_EQ(current_branch(repo_), "main");
  ASSERT_EQ(git(repo_, "push -q origin main main:trunk"), 0);
  set_upstream_tracking(repo_, "trunk");  // no origin/trunk yet: renamed, no upstream
  EXPECT_EQ(current_branch(repo_), "trunk");
  auto fetched = fetch_branch(repo_, "trunk");
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_TRUE(fetched->success) << fetched->stderr_text;
  set_upstream_tracking(repo_, "trunk");
  EXPECT_EQ(shell_output("git -C " + sh_quote(repo_) + " rev-parse --abbrev-ref @{u}"),
            "origin/trunk");

  remote_gains(0);
  ASSERT_EQ(git(home_.path() / "other", "checkout -q trunk"), 0);
  commit(home_.path() / "other", "remote_side");
  ASSERT_EQ(git(home_.path() / "other", "push -q origin trunk"), 0);
  commit(repo_, "local_side");
  ASSERT_TRUE(fetch_branch(repo_, "trunk").ok());
  EXPECT_EQ(ahead_behind(repo_), (AheadBehind{1, 1}));

  EXPECT_FALSE(fetch_branch(repo_, "-evil").ok());
  EXPECT_FALSE(fetch_branch(repo_, "a..b").ok());
}

TEST_F(RepoFixture, SizesAgainstIndependentCounts) {
  // Tracked: .gitignore (11 bytes), first.md (6), and two more files.
  write_file(repo_ / "notes" / "a.md", std::string(1000, 'a'));
  write_file(repo_ / "notes" / "b.md", std::string(300, 'b'));
  ASSERT_EQ(git(repo_, "add -A"), 0);
  ASSERT_EQ(git(repo_, "commit -q -m more"), 0);
  write_file(repo_ / "untracked.md", std::string(42, 'u'));  // listed by --others
  write_file(repo_ / ".metadata" / "index.db", std::string(5000, 'x'));  // ignored

  EXPECT_EQ(count_tracked_files(repo_), 4u);
  EXPECT_EQ(tracked_files_size(repo_), 11u + 6u + 1000u + 300u + 42u);

  std::string counted = shell_output(
      "git -C " + sh_quote(repo_) +
      " count-objects -v | awk '/^size: |^size-pack: /{s+=$2} END{print s*1024}'");
  EXPECT_EQ(repository_size(repo_), std::stoull(counted));
  ASSERT_EQ(git(repo_, "gc -q"), 0);
  counted = shell_output("git -C " + sh_quote(repo_) +
                         " count-objects -v | awk '/^size: |^size-pack: /{s+=$2} END{print s*1024}'");
  EXPECT_GT(std::stoull(counted), 0u);
  EXPECT_EQ(repository_size(repo_), std::stoull(counted));
}

TEST(RepositorySize, CountObjectsParsing) {
  TempHome home;
  fs::path dir = home.data_dir();
  write_file(dir / "a.txt", std::string(70, 'a'));
  testing::install_fake_git(home.path(),
                            "case \"$1\" in count-objects) printf 'count: 3\\nsize: 12\\n"
                            "in-pack: 9\\nsize-pack: +100\\r\\nsize-garbage: 7\\n';; *) exit 1;; esac");
  EXPECT_EQ(repository_size(dir), 112u * 1024);
  // A malformed size line: the walk's answer instead.
  testing::install_fake_git(home.path(),
                            "case \"$1\" in count-objects) printf 'size: 12 KiB\\n';; *) exit 1;; esac");
  EXPECT_EQ(repository_size(dir), 70u);
  testing::install_fake_git(home.path(),
                            "case \"$1\" in count-objects) printf 'count: 0\\n';; *) exit 1;; esac");
  EXPECT_EQ(repository_size(dir), 0u);
}

TEST(TrackedFiles, WalkWhenGitFails) {
  TempHome home;
  fs::path dir = home.path() / "not-a-repo";
  write_file(dir / "a.md", "12345");
  write_file(dir / "sub" / "b.md", "123");
  write_file(dir / ".git" / "stray", "1");
  fs::create_symlink(dir / "a.md", dir / "link.md");
  fs::create_directories(dir / "empty");
  // Outside any repository git fails and the folder tree is walked instead.
  setenv("GIT_CEILING_DIRECTORIES", home.path().c_str(), 1);
  EXPECT_EQ(count_tracked_files(dir), 3u);
  EXPECT_EQ(tracked_files_size(dir), 9u);
}

TEST(ParseU64, Rules) {
  EXPECT_EQ(parse_u64("42"), 42u);
  EXPECT_EQ(parse_u64("+7"), 7u);
  EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"", "+", "-1", " 1", "1 ", "1a", "18446744073709551616", "++1"}) {
    EXPECT_EQ(parse_u64(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace penlore
