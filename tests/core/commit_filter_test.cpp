#include "sync/commit_filter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

struct stat stat_of(mode_t type, nlink_t links, off_t size) {
  struct stat info {};
  info.st_mode = type | 0644;
  info.st_nlink = links;
  info.st_size = size;
  return info;
}

TEST(LeftOutReason, RefusesWhatTheContainedReaderRefuses) {
  struct Case {
    struct stat info;
    std::optional<std::string> reason;
  } cases[] = {
      {stat_of(S_IFREG, 1, 1000), std::nullopt},
      {stat_of(S_IFREG, 1, 1024), std::nullopt},
      {stat_of(S_IFREG, 1, 1025), "larger than 1 KiB"},
      {stat_of(S_IFREG, 2, 10), "more than one hard link"},
      // A link is committed as the link it is, wherever it points.
      {stat_of(S_IFLNK, 1, 1 << 20), std::nullopt},
      {stat_of(S_IFIFO, 1, 0), "not a regular file"},
      {stat_of(S_IFSOCK, 1, 0), "not a regular file"},
  };
  for (const Case& c : cases) EXPECT_EQ(left_out_reason(c.info, 1024), c.reason);
  EXPECT_EQ(left_out_reason(stat_of(S_IFREG, 1, kCommitFileLimit)), std::nullopt);
  EXPECT_EQ(left_out_reason(stat_of(S_IFREG, 1, kCommitFileLimit + 1)), "larger than 64 MiB");
}

TEST(LeftOutMessage, NamesTheFirstTenFilesAndCountsTheRest) {
  EXPECT_EQ(left_out_message({{"a.md", "more than one hard link"}}),
            "Not committed: a.md (more than one hard link)");
  std::vector<LeftOutFile> many;
  for (int i = 0; i < 12; ++i) many.push_back({"f" + std::to_string(i), "larger than 64 MiB"});
  const std::string text = left_out_message(many);
  EXPECT_NE(text.find("f9 (larger than 64 MiB) and 2 more"), std::string::npos) << text;
  EXPECT_EQ(text.find("f10"), std::string::npos) << text;
}

// A second name of a file outside (a private key) and a file larger than
// the limit stay out of the commit and off the remote; everything else of
// the sync goes through, and every later sync names them again.
TEST(CommitFilter, LeftOutFilesAreNamedAndTheRestIsSynced) {
  testing::TempHome home;
  const fs::path repo = home.data_dir();
  testing::write_git_identity(home.path());
  ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
  ASSERT_TRUE(create_layout(repo).ok());
  const fs::path origin = testing::make_bare_remote(home.path() / "origin.git");
  ASSERT_EQ(testing::run_shell("git -C " + sh_quote(repo) + " remote add origin " + sh_quote(origin)), 0);
  testing::write_repo_config(repo, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");

  const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n";
  testing::write_file(home.path() / ".ssh/id_ed25519", key);
  testing::write_file(repo / "notes/manual/a.md", "# A\n");
  ASSERT_EQ(::link((home.path() / ".ssh/id_ed25519").c_str(), (repo / "notes/manual/hard.md").c_str()), 0);
  // Sparse: larger than the limit, nothing written.
  {
    const int fd = ::open((repo / "notes/big.bin").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kCommitFileLimit + 1)), 0);
    ::close(fd);
  }

  const std::vector<LeftOutFile> named = {{"notes/big.bin", "larger than 64 MiB"},
                                          {"notes/manual/hard.md", "more than one hard link"}};
  auto outcome = commit_and_sync_locked(repo, "note: a");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_TRUE(outcome->pushed);
  EXPECT_FALSE(outcome->push_error.has_value());
  EXPECT_EQ(outcome->left_out, named);
  const std::string git = "git -C " + sh_quote(origin) + " ";
  EXPECT_EQ(shell_output(git + "ls-tree -r --name-only main"), ".gitignore\nnotes/manual/a.md");
  EXPECT_EQ(shell_output(git + "grep -c OPENSSH main"), "");

  // The next sync commits what changed and names the same files again.
  testing::write_file(repo / "notes/manual/b.md", "# B\n");
  outcome = commit_and_sync_locked(repo, "note: b");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_TRUE(outcome->pushed);
  EXPECT_EQ(outcome->left_out, named);
  EXPECT_EQ(shell_output(git + "ls-tree -r --name-only main"),
            ".gitignore\nnotes/manual/a.md\nnotes/manual/b.md");
}

}  // namespace
}  // namespace penlore
