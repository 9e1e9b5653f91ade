/*
 * Checks the dashboard's two commands, get_stats and get_status, against real files and git
 * repositories in a temporary home. The fixture's helpers build a repository through the git
 * program, and the tests compare the commands' JSON with numbers worked out by hand or asked of
 * git. Two helpers behind them, the commit time formatter and the Markdown file counter, are also
 * tested directly at their limits.
 */
#include "commands/dashboard/stats.h"

#include <gtest/gtest.h>

#include <chrono>

#include "command_call.h"
#include "git_fixtures.h"
#include "lib/clock.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::command_error;
using testing::command_result;
using testing::make_bare_remote;
using testing::run_shell;
using testing::sh_quote;
using testing::shell_output;
using testing::TempHome;
using testing::write_file;
using testing::write_git_identity;
using testing::write_repo_config;

class StatsTest : public ::testing::Test {
 protected:
  // The fixed zone keeps times independent of the machine's own, and git refuses to commit without
  // an identity, which a temporary home lacks.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    write_git_identity(home.path());
  }

  // Returns the exit status and drops all output, so callers wrap it in ASSERT_EQ with 0 to stop
  // at a failed step.
  int git(const fs::path& dir, const std::string& args) {
    return run_shell("git -C " + sh_quote(dir) + " " + args + " >/dev/null 2>&1");
  }

  // Stages everything in dir, not just the new file, so whatever is not ignored joins the commit.
  // A given date sets the committer's time only; an empty one leaves git to use the current time.
  // The message has a body, so that tests can tell the subject from the whole text.
  void commit_file(const fs::path& dir, const std::string& name, const std::string& date = "") {
    write_file(dir / name, name + "\n");
    ASSERT_EQ(git(dir, "add -A"), 0);
    const std::string env = date.empty() ? "" : "GIT_COMMITTER_DATE='" + date + "' ";
    ASSERT_EQ(run_shell(env + "git -C " + sh_quote(dir) + " commit -q -m 'add " + name +
                        "\n\nbody text' >/dev/null 2>&1"),
              0);
  }

  TempHome home;
  const fs::path root = home.data_dir();
};

// Statistics are refused without a data directory, while the status still answers, with
// initialized false and empty fields. The text comparison also fixes the order of the fields.
TEST_F(StatsTest, WithoutDataDirectory) {
  EXPECT_EQ(command_error("get_stats"), "Penlore not initialized");
  const std::string not_initialized =
      R"({"initialized":false,"sync_dir":")" + root.string() +
      R"(","git_remote":"","git_branch":"","unpushed":0,"behind":0,"last_commit_id":"",)"
      R"("last_commit_msg":"","last_commit_time":"","checked_at":"","remote_synced":false})";
  EXPECT_EQ(json_text(command_result("get_status")), not_initialized);
  // A data directory that holds only bookkeeping (a setting saved before the
  // setup) is not set up either.
  write_repo_config(root, "remote = \"somewhere\"\nbranch = \"main\"\n");
  EXPECT_EQ(json_text(command_result("get_status")), not_initialized);
}

TEST_F(StatsTest, CountsAndSizes) {
  const std::pair<const char*, size_t> files[] = {
      {"conversations/2024/a.md", 100}, {"conversations/b.md", 200}, {"conversations/c.MD", 10},
      {"conversations/d.markdown", 10}, {"notes/manual/m.md", 300},  {"notes/scratch/s.md", 400},
      {"clips/x/c.md", 500},            {"clips/img.png", 16},
  };
  uint64_t bytes = 0;
  for (const auto& [rel, size] : files) {
    write_file(root / rel, std::string(size, 'x'));
    bytes += size;
  }
  write_file(root / ".metadata/index.db", std::string(5000, 'i'));  // ignored by git
  write_file(root / ".gitignore", ".metadata/\n");
  // The length of the .gitignore just written: ten characters and a newline. The listed files sum
  // to 1536 bytes, so the total is 1547. The ignored index.db must not add its 5000.
  bytes += 11;
  ASSERT_EQ(git(root, "init -q -b main"), 0);
  ASSERT_EQ(git(root, "add conversations notes .gitignore"), 0);
  ASSERT_EQ(git(root, "commit -q -m files"), 0);
  // Four files under conversations, two under notes and .gitignore.
  const int tracked = 7;  // clips are untracked: counted in the size only

  const std::string objects = shell_output("git -C " + sh_quote(root) + " count-objects -v");
  // Reads a number from lines such as "size: 28". The leading newline ties the match to the start
  // of a line, and the 3 skips that newline, the colon and the space. The first line of the output
  // has no newline before it and cannot be found this way.
  auto field = [&](const std::string& key) {
    const size_t at = objects.find("\n" + key + ": ");
    return std::stoull(objects.substr(at + key.size() + 3));
  };
  // Git reports both sizes in KiB, loose objects and packs apart, so their sum is already the
  // expected figure.
  const double repository_kb = static_cast<double>((field("size") + field("size-pack")) * 1024) / 1024.0;

  Json stats = command_result("get_stats");
  EXPECT_EQ(stats["conversations"], 2);
  EXPECT_EQ(stats["manuals"], 1);
  EXPECT_EQ(stats["scratch_notes"], 1);
  EXPECT_EQ(stats["clips"], 1);
  EXPECT_EQ(stats["plans"], 0);
  EXPECT_EQ(stats["tracked_files"], tracked);
  EXPECT_DOUBLE_EQ(stats["total_size_kb"].get<double>(), bytes / 1024.0);
  EXPECT_DOUBLE_EQ(stats["repository_size_kb"].get<double>(), repository_kb);
  const std::string text = json_text(stats);
  EXPECT_EQ(text.substr(0, text.find(",\"total_size_kb\"")),
            R"({"conversations":2,"manuals":1,"scratch_notes":1,"clips":1,"plans":0,"tracked_files":7)");
}

// 1536 bytes are 1.5 KB and 2048 are 2.0: the text must keep the ".0", so the field stays a
// floating-point number even when it is whole.
TEST_F(StatsTest, SizesKeepTheirFraction) {
  // Not a repository: the sizes come from a walk of the files.
  write_file(root / "notes/manual/a.md", std::string(1536, 'x'));
  const std::string text = json_text(command_result("get_stats"));
  EXPECT_NE(text.find(R"("total_size_kb":1.5,)"), std::string::npos) << text;

  write_file(root / "notes/manual/a.md", std::string(2048, 'x'));
  const std::string whole = json_text(command_result("get_stats"));
  EXPECT_NE(whole.find(R"("total_size_kb":2.0,)"), std::string::npos) << whole;
}

TEST_F(StatsTest, StatusOfARepositoryWithoutCommitsOrConfiguration) {
  ASSERT_EQ(git(home.path(), "init -q -b main " + sh_quote(root)), 0);
  // Makes checked_at predictable: noon on 10 June 2024, as in the text below.
  FixedClock clock(std::chrono::sys_days{std::chrono::year{2024} / 6 / 10} + std::chrono::hours(12));
  EXPECT_EQ(json_text(command_result("get_status")),
            R"({"initialized":true,"sync_dir":")" + root.string() +
                R"(","git_remote":"","git_branch":"","unpushed":0,"behind":0,"last_commit_id":"",)"
                R"("last_commit_msg":"","last_commit_time":"","checked_at":"2024-06-10T12:00:00+00:00",)"
                R"("remote_synced":false})");

  // A configuration whose git table lacks the branch is unreadable: both "".
  write_repo_config(root, "remote = \"somewhere\"\n");
  Json status = command_result("get_status");
  EXPECT_EQ(status["git_remote"], "");
  EXPECT_EQ(status["git_branch"], "");
}

TEST_F(StatsTest, StatusAgainstABareRemote) {
  const fs::path remote = make_bare_remote(home.path() / "remote.git");
  // Run from the home, because root does not exist until this init creates it.
  ASSERT_EQ(git(home.path(), "init -q -b main " + sh_quote(root)), 0);
  ASSERT_EQ(git(root, "remote add origin " + sh_quote(remote)), 0);
  write_repo_config(root, "remote = '" + remote.string() + "'\nbranch = \"main\"\n");
  // Keeps the configuration under .metadata out of the commits, which stage everything.
  write_file(root / ".gitignore", ".metadata/\n");
  commit_file(root, "first.md");
  ASSERT_EQ(git(root, "push -q -u origin main"), 0);

  // The remote gains one commit from another clone; two local commits wait.
  const fs::path other = home.path() / "other";
  ASSERT_EQ(run_shell("git clone -q " + sh_quote(remote) + " " + sh_quote(other)), 0);
  commit_file(other, "theirs.md");
  ASSERT_EQ(git(other, "push -q origin main"), 0);
  // Brings the other clone's commit into origin/main without merging it, so the branches diverge:
  // one commit behind, and two ahead after the commits below.
  ASSERT_EQ(git(root, "fetch -q origin"), 0);
  commit_file(root, "second.md", "2024-05-01T10:00:00+0530");
  commit_file(root, "third.md", "2024-05-02T08:15:30+0000");

  Json status = command_result("get_status");
  EXPECT_EQ(status["initialized"], true);
  EXPECT_EQ(status["git_remote"], remote.string());
  EXPECT_EQ(status["git_branch"], "main");
  EXPECT_EQ(status["unpushed"], 2);
  EXPECT_EQ(status["behind"], 1);
  const std::string head = shell_output("git -C " + sh_quote(root) + " rev-parse HEAD");
  EXPECT_EQ(status["last_commit_id"], head.substr(0, 7));
  // The subject alone, without the body that commit_file adds.
  EXPECT_EQ(status["last_commit_msg"], "add third.md");
  EXPECT_EQ(status["last_commit_time"], "2024-05-02T08:15:30+00:00");

  ASSERT_EQ(git(root, "reset -q --hard HEAD~1"), 0);
  // Dropping third.md leaves second.md as the last commit, whose time is shown in its own +05:30
  // rather than in UTC.
  EXPECT_EQ(command_result("get_status")["last_commit_time"], "2024-05-01T10:00:00+05:30");
}

TEST(CommitTime, ShownInItsOwnOffset) {
  struct Case {
    int64_t seconds;
    // Minutes east of UTC: 330 is +05:30, which turns 04:30 UTC into 10:00.
    int offset;
    std::optional<std::string> text;
  };
  // The bounds come in pairs. An offset must stay under a full day, so 1439 is shown and 1440 is
  // not. The local year must lie within 0000 to 9999: the last second of 9999 passes in UTC, but
  // an hour's offset pushes it into 10000. At -45 the sign must survive although the hour is 00.
  // The extreme integers must give no text rather than overflow.
  const Case cases[] = {
      {1714537800, 330, "2024-05-01T10:00:00+05:30"},
      {1714537800, 0, "2024-05-01T04:30:00+00:00"},
      {1714537800, -420, "2024-04-30T21:30:00-07:00"},
      {1714537800, -45, "2024-05-01T03:45:00-00:45"},
      {0, 1439, "1970-01-01T23:59:00+23:59"},
      {0, 1440, std::nullopt},
      {0, -1440, std::nullopt},
      {253402300799, 0, "9999-12-31T23:59:59+00:00"},
      {253402300799, 60, std::nullopt},
      {-62167219200, 0, "0000-01-01T00:00:00+00:00"},
      {-62167219201, 0, std::nullopt},
      {INT64_MAX, 0, std::nullopt},
      {INT64_MIN, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(commit_time_text(c.seconds, c.offset), c.text) << c.seconds;
}

TEST(CountMarkdownFiles, EveryDepthExactExtension) {
  TempHome home;
  const fs::path dir = home.path() / "folder";
  // A folder that does not exist counts as empty.
  EXPECT_EQ(count_md_files(dir), 0u);
  for (const char* rel : {"a.md", "deep/er/b.md", ".hidden/c.md", "d.MD", "e.markdown", ".md"}) {
    write_file(dir / rel, "x");
  }
  // Entries count by name alone: a link and a folder named *.md count too,
  // and a linked folder is not entered.
  fs::create_symlink(dir / "a.md", dir / "link.md");
  fs::create_directories(dir / "folder.md");
  fs::create_directory_symlink(dir / "deep", dir / "linked-deep");
  // The five are a.md, b.md, c.md in the hidden folder, link.md and folder.md. A file named just
  // ".md" has no extension, and b.md is not counted again through linked-deep.
  EXPECT_EQ(count_md_files(dir), 5u);
}

}  // namespace
}  // namespace penlore
