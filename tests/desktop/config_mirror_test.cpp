#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_call.h"
#include "commands/ai/config_mirror.h"
#include "files_below.h"
#include "git_fixtures.h"
#include "temp_home.h"
#include "utils/folder_walk.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

using testing::files_below;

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

  EXPECT_EQ(
      files_below(root / "claude-config"),
      (std::set<std::string>{"CLAUDE.md", "root-docs/notes.md", "memory/a.md", "memory/deep/b.md",
                             "skills/log/SKILL.md", "skills/log/run.sh", "projects/p1/memory/m.md",
                             "projects/p1/docs/d.md", "projects/p1/specs/x/s.md"}));
  EXPECT_EQ(testing::read_file(root / "claude-config/CLAUDE.md"), "# Instructions\n");
  EXPECT_EQ(files_below(root / "cursor-config"),
            (std::set<std::string>{"rules/r.mdc", "skills/k/pic.png", "root-docs/top.md",
                                   "projects/q/references/r.md", "mcp.json"}));

  auto mcp = nlohmann::json::parse(testing::read_file(root / "cursor-config/mcp.json"));
  EXPECT_EQ(mcp["mcpServers"]["a"]["env"], (nlohmann::json{{"API_KEY", "***"}, {"N", "***"}}));
  EXPECT_EQ(mcp["mcpServers"]["a"]["headers"]["Authorization"], "***");
  EXPECT_EQ(mcp["mcpServers"]["a"]["command"], "run");
  EXPECT_EQ(testing::read_file(root / "cursor-config/mcp.json").find("sk-secret"),
            std::string::npos);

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
  fs::create_directory_symlink(home.path() / ".claude/skills",
                               home.path() / ".claude/skills/s/loop");
  mirror_claude_config(root);
  EXPECT_TRUE(fs::is_directory(root / "claude-config/root-docs"));
  EXPECT_EQ(files_below(root / "claude-config"), (std::set<std::string>{"skills/s/a.txt"}));
}

TEST_F(ConfigMirrorTest, McpMaskingKeepsEverythingElse) {
  auto masked = mask_mcp_secrets(
      R"({"servers":[{"env":{"K":"v"},"args":["--token","t"]}],"headers":"not an object"})");
  ASSERT_TRUE(masked);
  EXPECT_EQ(
      nlohmann::json::parse(*masked),
      nlohmann::json::parse(
          R"({"servers":[{"env":{"K":"***"},"args":["--token","***"]}],"headers":"not an object"})"));
  EXPECT_FALSE(mask_mcp_secrets("{ not json"));

  // A file that is not JSON is not mirrored at all.
  cursor("mcp.json", "{ \"env\": {\"K\": \"secret\"");
  mirror_cursor_config(root);
  EXPECT_FALSE(fs::exists(root / "cursor-config/mcp.json"));
}

TEST(McpMasking, ArgumentsAfterCredentialFlagsAndCredentialsInAddresses) {
  struct Case {
    const char* args;
    const char* expected;
  } cases[] = {
      {R"(["-y", "@scope/server", "--api-key", "k1", "--port", "8080"])",
       R"(["-y", "@scope/server", "--api-key", "***", "--port", "8080"])"},
      {R"(["--token=abc", "--apiKey", "k2", "--client-secret", "s", "-k", "x"])",
       R"(["--token=***", "--apiKey", "***", "--client-secret", "***", "-k", "x"])"},
      {R"(["--password", 5, "--auth", "u:p", "--key"])",
       R"(["--password", 5, "--auth", "***", "--key"])"},
      {R"(["https://user:pw@mcp.example.com/sse", "ghp_0123456789abcdef0123"])",
       R"(["https://***:***@mcp.example.com/sse", "***GITHUB_TOKEN***"])"},
      {R"(["--keyboard", "us", "--verbose", "-"])", R"(["--keyboard", "us", "--verbose", "-"])"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"mcpServers":{"a":{"command":"npx","args":)") +
                             c.args + R"(,"url":"http://me:secret@host:3000/mcp"}}})";
    auto masked = mask_mcp_secrets(text);
    ASSERT_TRUE(masked) << c.args;
    auto json = nlohmann::json::parse(*masked);
    EXPECT_EQ(json["mcpServers"]["a"]["args"], nlohmann::json::parse(c.expected)) << c.args;
    EXPECT_EQ(json["mcpServers"]["a"]["url"], "http://***:***@host:3000/mcp");
    EXPECT_EQ(json["mcpServers"]["a"]["command"], "npx");
  }
}

// Every entry below `dir` that is a link, and every file that holds a
// private-key block, relative to `dir`.
std::set<std::string> links_and_keys_below(const fs::path& dir) {
  std::set<std::string> out;
  const size_t prefix = dir.native().size() + 1;
  walk_folder(dir.native(), [&](const FolderEntry& entry) {
    if (entry.kind == EntryKind::folder && fs::path(entry.path).filename() == ".git") {
      return WalkStep::skip_folder;
    }
    const std::string rel = entry.path.substr(prefix);
    if (entry.kind == EntryKind::link) out.insert(rel);
    if (entry.kind == EntryKind::file &&
        testing::read_file(entry.path).find("PRIVATE KEY") != std::string::npos) {
      out.insert(rel);
    }
    return WalkStep::go_on;
  });
  return out;
}

TEST_F(ConfigMirrorTest, SyncPushesNoLinkEnvironmentFileOrPrivateKey) {
  const std::string key =
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE "
      "KEY-----\n";
  testing::write_file(home.path() / ".ssh/id_ed25519", key);
  testing::write_file(home.path() / "elsewhere/a.md", "outside\n");
  testing::write_file(home.path() / "elsewhere/docs/d.md", "outside\n");
  claude("skills/s/SKILL.md");
  claude("skills/s/.env", "TOKEN=abc\n");
  claude("skills/s/.env.local", "TOKEN=abc\n");
  claude("skills/s/env.md");
  claude("skills/s/deploy.pem",
         "-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----\n");
  claude("skills/s/notes.md", "how to rotate a key\n");
  claude("memory/real.md");
  const fs::path dot_claude = home.path() / ".claude";
  fs::create_symlink(home.path() / ".ssh/id_ed25519", dot_claude / "skills/s/key");
  fs::create_symlink(home.path() / ".ssh/id_ed25519", dot_claude / "CLAUDE.md");
  fs::create_symlink(home.path() / "elsewhere/a.md", dot_claude / "linked.md");
  fs::create_symlink(home.path() / "elsewhere/a.md", dot_claude / "memory/linked.md");
  fs::create_directories(dot_claude / "projects");
  fs::create_directory_symlink(home.path() / "elsewhere", dot_claude / "projects/p");
  fs::create_directory_symlink(home.path() / "elsewhere", dot_claude / "skills/linked");
  cursor("rules/r.mdc");
  fs::create_symlink(home.path() / ".ssh/id_ed25519", home.path() / ".cursor/rules/k.mdc");
  fs::create_symlink(home.path() / ".ssh/id_ed25519", home.path() / ".cursor/mcp.json");

  const fs::path origin = testing::make_bare_remote(home.path() / "origin.git");
  ASSERT_EQ(testing::run_shell("git -C " + testing::sh_quote(root) + " remote add origin " +
                               testing::sh_quote(origin)),
            0);
  testing::write_repo_config(root, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
  EXPECT_EQ(testing::command_result("sync_to_git"), "Synced to Git");

  const fs::path clone = home.path() / "clone";
  ASSERT_EQ(testing::run_shell("git clone -q " + testing::sh_quote(origin) + " " +
                               testing::sh_quote(clone)),
            0);
  EXPECT_EQ(links_and_keys_below(clone), std::set<std::string>{});
  EXPECT_EQ(files_below(clone / "claude-config"),
            (std::set<std::string>{"skills/s/SKILL.md", "skills/s/env.md", "skills/s/notes.md",
                                   "memory/real.md"}));
  EXPECT_EQ(files_below(clone / "cursor-config"), (std::set<std::string>{"rules/r.mdc"}));
}

TEST_F(ConfigMirrorTest, LinksInTheDataDirectoryAreNotWrittenThrough) {
  claude("CLAUDE.md", "# mine\n");
  claude("memory/m.md", "memory\n");
  cursor("rules/r.mdc", "rule\n");
  const fs::path outside = home.path() / "outside";
  testing::write_file(outside / "memory/m.md", "theirs\n");
  testing::write_file(outside / "victim.mdc", "theirs\n");
  // As a pull from another clone could bring them: the mirror folder itself,
  // a folder inside it and a file inside it are links that lead out.
  fs::create_directory_symlink(outside, root / "claude-config");
  fs::create_directories(root / "cursor-config");
  fs::create_directory_symlink(outside, root / "cursor-config/skills");
  fs::create_directories(root / "cursor-config/rules");
  fs::create_symlink(outside / "victim.mdc", root / "cursor-config/rules/r.mdc");
  cursor("skills/k/new.txt", "new\n");

  mirror_claude_config(root);
  mirror_cursor_config(root);

  EXPECT_EQ(files_below(outside), (std::set<std::string>{"memory/m.md", "victim.mdc"}));
  EXPECT_EQ(testing::read_file(outside / "memory/m.md"), "theirs\n");
  EXPECT_EQ(testing::read_file(outside / "victim.mdc"), "theirs\n");
  EXPECT_TRUE(fs::is_symlink(root / "cursor-config/rules/r.mdc"));
}

}  // namespace
}  // namespace penlore
