// The capture command on a fixture session of Claude Code in a temporary
// HOME, with real git.
#include "commands/ai/capture_command.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "command_call.h"
#include "git_fixtures.h"
#include "lib/json.h"
#include "storage/files/files.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

class CaptureCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Asia/Shanghai", 1);
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(root)), 0);
    ASSERT_TRUE(create_layout(root).ok());
    // One Claude Code session without a transcript: its prompt is captured.
    testing::write_file(home.path() / ".claude/history.jsonl",
                        R"({"display":"prompt of s1","timestamp":1767607200000,)"
                        R"("project":"/p","sessionId":"s1"})"
                        "\n");
  }

  std::string git(const std::string& args) {
    return shell_output("git -C " + sh_quote(root) + " " + args + " 2>&1");
  }

  testing::TempHome home;
  fs::path root = home.data_dir();
};

TEST_F(CaptureCommandTest, CapturesCommitsAndCounts) {
  EXPECT_EQ(json_text(testing::command_result("capture_conversations")),
            R"({"new_sessions":1,"updated_sessions":0,"skipped":0})");
  EXPECT_EQ(git("log --format=%s"), "auto: capture conversations");
  EXPECT_EQ(git("ls-files conversations"), "conversations/2026-01/01-05-prompt-of-s1.md");

  auto again = capture_conversations(root);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->new_sessions + again->updated_sessions, 0u);
  EXPECT_EQ(git("rev-list --count HEAD"), "1");
}

TEST_F(CaptureCommandTest, Failures) {
  fs::remove_all(root / ".git");
  auto not_a_repository = capture_conversations(root);
  ASSERT_FALSE(not_a_repository.ok());
  EXPECT_EQ(not_a_repository.error().rfind("Capture failed: ", 0), 0u) << not_a_repository.error();

  fs::remove_all(root);
  EXPECT_EQ(testing::command_error("capture_conversations"), "Penlore not initialized");
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace penlore
