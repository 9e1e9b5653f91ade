#include "sync/commit/commit_filter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/working_tree/path_kinds.h"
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

TEST(FileKind, LeavesOutWhatTheContainedReaderRefuses) {
  struct Case {
    const char* rel;
    struct stat info;
    PathKind kind;
  } cases[] = {
      {"a.md", stat_of(S_IFREG, 1, 1000), PathKind::note},
      {"a.md", stat_of(S_IFREG, 1, kCommitFileLimit), PathKind::note},
      {"big.bin", stat_of(S_IFREG, 1, kCommitFileLimit + 1), PathKind::large_file},
      {"a.md", stat_of(S_IFREG, 2, 10), PathKind::second_hard_link},
      {"pipe", stat_of(S_IFIFO, 1, 0), PathKind::special_file},
      {"socket", stat_of(S_IFSOCK, 1, 0), PathKind::special_file},
      // git keeps a name's bytes: such a note is committed as any other.
      {"notes/caf\xe9.md", stat_of(S_IFREG, 1, 10), PathKind::non_utf8_name},
      {"caf\xe9/a.md", stat_of(S_IFREG, 1, 10), PathKind::non_utf8_name},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_kind(c.rel, c.info), c.kind) << c.rel;
    const bool left_out = c.kind != PathKind::note && c.kind != PathKind::non_utf8_name;
    EXPECT_EQ(path_kind_row(c.kind).commit == CommitRule::left_out, left_out) << c.rel;
  }
  EXPECT_EQ(path_kind_phrase(PathKind::large_file),
            "larger than 64 MiB; keep it outside Penlore's folder");
}

TEST(LeftOutMessage, NamesTheFirstTenFilesAndCountsTheRest) {
  EXPECT_EQ(left_out_message({{"a.md", "more than one hard link"}}),
            "Not committed: a.md (more than one hard link)");
  std::vector<LeftOutFile> many;
  for (int i = 0; i < 12; ++i) many.push_back({"f" + std::to_string(i), "larger than 64 MiB"});
  const std::string text = left_out_message(many);
  EXPECT_NE(text.find("f8 (larger than 64 MiB); Not committed: f9 (larger than 64 MiB); Not "
                      "committed: 2 more files"),
            std::string::npos)
      << text;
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

  const std::vector<LeftOutFile> named = {
      {"notes/big.bin", path_kind_phrase(PathKind::large_file)},
      {"notes/manual/hard.md", path_kind_phrase(PathKind::second_hard_link)}};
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
