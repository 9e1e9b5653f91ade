// Capture followed by commit and sync, against a local bare "origin".
#include "capture/capture_sync.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/strict_json.h"
#include "git_fixtures.h"
#include "storage/files/files.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

// Runs capture together with real git commands: history lines in a temporary home become
// conversation files in a repository, which are then committed and, when a remote exists, pushed
// to a local bare one. Setup builds the repository and its folder layout; a test adds sessions,
// and an origin if it needs one, before calling an entry point. The automatic cycle keeps errors
// inside its report, while capture_and_sync returns them as a failed result. Both are run a second
// time to show that unchanged history adds no commit.
class CaptureSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Conversation file names contain a local date, so the zone is fixed to keep them the same on
    // any machine.
    setenv("TZ", "Asia/Shanghai", 1);
    // Git refuses to commit without an author, so the identity has to exist before a test captures
    // anything.
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
    ASSERT_TRUE(create_layout(repo).ok());
  }

  void add_origin() {
    origin = testing::make_bare_remote(home.path() / "origin.git");
    // git() merges error output into its result, so comparing with an empty string also proves
    // that the command succeeded silently.
    ASSERT_EQ(git("remote add origin " + sh_quote(origin)), "");
    testing::write_repo_config(repo, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
  }

  // One Claude Code session without a transcript: its prompt is captured.
  void add_session(const std::string& id, uint64_t ts) {
    std::string line = StrictJson{{"display", "prompt of " + id},
                            {"timestamp", ts},
                            {"project", "/p"},
                            {"sessionId", id}}
                           .dump() +
                       "\n";
    // Rewrites the history as its old text plus the new line, so repeated calls add up.
    testing::write_file(history(), testing::read_file(history()) + line);
  }

  fs::path history() const { return home.path() / ".claude/history.jsonl"; }

  std::string git(const std::string& args, const fs::path& dir = fs::path()) {
    return shell_output("git -C " + sh_quote(dir.empty() ? repo : dir) + " " + args + " 2>&1");
  }

  testing::TempHome home;
  // Initialized from home, so home must stay declared above it: members are built in declaration
  // order.
  fs::path repo = home.data_dir();
  fs::path origin;
};

TEST_F(CaptureSyncTest, AutoCycleCommitsAndPushes) {
  add_origin();
  // 1767607200000 ms is 2026-01-05T10:00:00Z, or 18:00 in Shanghai, which gives the folder 2026-01
  // and the prefix 01-05 expected below.
  add_session("s1", 1767607200000);
  AutoSyncReport report = auto_capture_cycle(repo);
  // The message operand is evaluated only when the check fails, that is, when cycle_error holds a
  // value.
  EXPECT_FALSE(report.cycle_error) << *report.cycle_error;
  ASSERT_TRUE(report.capture);
  EXPECT_EQ(report.capture->new_sessions, 1u);
  ASSERT_TRUE(report.sync);
  EXPECT_TRUE(report.sync->committed);
  EXPECT_TRUE(report.sync->pushed);
  // Asks the origin instead of the working repository, so the commit must really have arrived
  // there.
  EXPECT_EQ(git("log -1 --format=%s main", origin), "auto: capture conversations");
  EXPECT_EQ(git("ls-tree -r --name-only main conversations", origin),
            "conversations/2026-01/01-05-prompt-of-s1.md");

  // Nothing new: no commit, no sync outcome, counters of zero.
  report = auto_capture_cycle(repo);
  ASSERT_TRUE(report.capture);
  EXPECT_EQ(report.capture->new_sessions + report.capture->updated_sessions, 0u);
  EXPECT_FALSE(report.sync);
  // Setup makes no commit, so the first cycle accounts for the single one.
  EXPECT_EQ(git("rev-list --count main", origin), "1");
}

TEST_F(CaptureSyncTest, AutoCycleWithoutDataDirectoryDoesNothing) {
  // A missing data directory means there is nothing to do: no error is reported and the folder
  // must not be created again, even with a session waiting.
  fs::remove_all(repo);
  add_session("s1", 1767607200000);
  AutoSyncReport report = auto_capture_cycle(repo);
  EXPECT_FALSE(report.capture);
  EXPECT_FALSE(report.cycle_error);
  EXPECT_FALSE(fs::exists(repo));
}

TEST_F(CaptureSyncTest, AutoCycleRecordsCaptureErrors) {
  // A lone 0xff byte is not valid UTF-8, so reading the history fails before there are any capture
  // counts to report.
  testing::write_file(history(), "\xff\n");
  AutoSyncReport report = auto_capture_cycle(repo);
  ASSERT_TRUE(report.cycle_error);
  EXPECT_EQ(*report.cycle_error, "stream did not contain valid UTF-8");
  EXPECT_FALSE(report.capture);
}

TEST_F(CaptureSyncTest, CaptureAndSyncCommitsOnlyWhatItWrote) {
  add_session("s1", 1767607200000);
  // The dry run counts the session but must not mark it as captured, or the real run below would
  // find nothing to commit.
  auto dry = capture_and_sync(repo, std::nullopt, true);
  ASSERT_TRUE(dry) << dry.error();
  EXPECT_EQ(dry->capture.new_sessions, 1u);
  EXPECT_FALSE(dry->sync);

  auto result = capture_and_sync(repo, std::nullopt, false);
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(result->sync);
  EXPECT_TRUE(result->sync->committed);
  EXPECT_FALSE(result->sync->pushed);  // no remote
  EXPECT_EQ(git("log -1 --format=%s"), "auto: capture conversations");

  result = capture_and_sync(repo, std::nullopt, false);
  ASSERT_TRUE(result) << result.error();
  // An empty sync means that no commit was attempted, unlike a sync that reports committed as
  // false.
  EXPECT_FALSE(result->sync);
  EXPECT_EQ(git("rev-list --count HEAD"), "1");
}

}  // namespace
}  // namespace penlore
