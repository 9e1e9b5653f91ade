#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_call.h"
#include "commands/config_mirror.h"
#include "git_fixtures.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

// Every file below `dir`, relative, with "/" separators.
std::set<std::string> files_below(const fs::path& dir) {
  std::set<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.insert(e.path().lexically_relative(dir).generic_string());
  }
  return out;
}

class ConfigMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + testing::sh_quote(root)), 0);
  }

  void claude(const std::string& rel, const std::string& text = "x\n") {
    testing::write_file(home.path() / ".claude" / rel, text);
  }
  void cursor(const std::string& rel, const std::string& text = "x\n") {
    testing::write_file(home.path() / ".cursor" / rel, text);
  }

  testing::TempHome home;
  fs::path root = home.data_dir();
};

TEST_F(ConfigMirrorTest, ManualSyncMirrorsBothAssistantsWhereTheyBelong) {
  claude("CLAUDE.md", "# Instructions\n");
  claude("notes.md");
  claude("upper.MD");
  claude("settings.json");
  claude("memory/a.md");
  claude("memory/deep/b.md");
  claude("memory/c.txt");
  claude("skills/log/SKILL.md");
  claude("skills/log/run.sh");
  claude("projects/p1/memory/m.md");
  claude("projects/p1/docs/d.md");
  claude("projects/p1/specs/x/s.md");
  claude("projects/p1/references/r.txt");
  claude("projects/p1/other/o.md");
  claude("plans/plan.md");
  cursor("rules/r.mdc");
  cursor("rules/R.MDC");
  cursor("rules/sub/x.mdc");
  cursor("rules/readme.md");
  cursor("skills/k/pic.png");
  cursor("top.md");
  cursor("projects/q/references/r.md");
  cursor("mcp.json", R"({"mcpServers":{"a":{"command":"run","env":{"API_KEY":"sk-secret","N":5},)"
                     R"("headers":{"Authorization":"Bearer tok"}}}})");

  EXPECT_EQ(testing::command_result("sync_to_git"), "Committed");

  EXPECT_EQ(files_below(root / "claude-config"),
            (std::set<std::string>{"CLAUDE.md", "root-docs/notes.md", "memory/a.md", "memory/deep/b.md",
                                   "skills/log/SKILL.md", "skills/log/run.sh",
                                   "projects/p1/memory/m.md", "projects/p1/docs/d.md",
                                   "projects/p1/specs/x/s.md"}));
  EXPECT_EQ(testing::read_file(root / "claude-config/CLAUDE.md"), "# Instructions\n");
  EXPECT_EQ(files_below(root / "cursor-config"),
            (std::set<std::string>{"rules/r.mdc", "skills/k/pic.png", "root-docs/top.md",
                                   "projects/q/references/r.md", "mcp.json"}));

  auto mcp = nlohmann::json::parse(testing::read_file(root / "cursor-config/mcp.json"));
  EXPECT_EQ(mcp["mcpServers"]["a"]["env"], (nlohmann::json{{"API_KEY", "***"}, {"N", "***"}}));
  EXPECT_EQ(mcp["mcpServers"]["a"]["headers"]["Authorization"], "***");
  EXPECT_EQ(mcp["mcpServers"]["a"]["command"], "run");
  EXPECT_EQ(testing::read_file(root / "cursor-config/mcp.json").find("sk-secret"), std::string::npos);

  // A source that disappears keeps its copy; a changed one is copied again.
  fs::remove(home.path() / ".claude/memory/a.md");
  claude("memory/deep/b.md", "changed\n");
  mirror_claude_config(root);
  EXPECT_TRUE(fs::exists(root / "claude-config/memory/a.md"));
  EXPECT_EQ(testing::read_file(root / "claude-config/memory/deep/b.md"), "changed\n");
}

TEST_F(ConfigMirrorTest, WithoutAssistantFoldersNothingIsCreated) {
  mirror_claude_config(root);
  mirror_cursor_config(root);
  EXPECT_FALSE(fs::exists(root / "claude-config"));
  EXPECT_FALSE(fs::exists(root / "cursor-config"));

  claude("CLAUDE.md");
  // A home that is unset, empty or relative names no assistant folder (a
  // relative one would be looked up below the working directory).
  fs::current_path(home.path());
  for (const char* value : {"", "."}) {
    setenv("HOME", value, 1);
    EXPECT_FALSE(assistant_home_from_env()) << value;
    mirror_claude_config(root);
    EXPECT_FALSE(fs::exists(root / "claude-config")) << value;
  }
  unsetenv("HOME");
  mirror_claude_config(root);
  EXPECT_FALSE(fs::exists(root / "claude-config"));
}

TEST_F(ConfigMirrorTest, EmptyRootDocsFolderAndLinkCyclesInSkills) {
  claude("skills/s/a.txt");
  fs::create_directory_symlink(home.path() / ".claude/skills", home.path() / ".claude/skills/s/loop");
  mirror_claude_config(root);
  EXPECT_TRUE(fs::is_directory(root / "claude-config/root-docs"));
  EXPECT_EQ(files_below(root / "claude-config"), (std::set<std::string>{"skills/s/a.txt"}));
}

TEST_F(ConfigMirrorTest, McpMaskingKeepsEverythingElse) {
  auto masked = mask_mcp_secrets(
      R"({"servers":[{"env":{"K":"v"},"args":["--token","t"]}],"headers":"not an object"})");
  ASSERT_TRUE(masked);
  EXPECT_EQ(nlohmann::json::parse(*masked),
            nlohmann::json::parse(
                R"({"servers":[{"env":{"K":"***"},"args":["--token","t"]}],"headers":"not an object"})"));
  EXPECT_FALSE(mask_mcp_secrets("{ not json"));

  // A file that is not JSON is not mirrored at all.
  cursor("mcp.json", "{ \"env\": {\"K\": \"secret\"");
  mirror_cursor_config(root);
  EXPECT_FALSE(fs::exists(root / "cursor-config/mcp.json"));
}

}  // namespace
}  // namespace penlore
