// Tool-server registrations in Claude Code's .claude.json and Cursor's
// mcp.json.
#include "inject/mcp_register.h"

#include <gtest/gtest.h>

#include "inject/cursor_mcp.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

constexpr const char* kCli = "/usr/local/bin/penlore";

// The result is compared as exact text, so the two-space indent, the sorted members and the
// missing final newline are all part of the check. "zeta" comes first in the input and last in the
// output. The old "env" is gone because the penlore entry is replaced and not merged.
TEST(RegisterClaudeMcp, AddsTheEntryAndKeepsOtherMembersSorted) {
  testing::TempHome home;
  const fs::path file = home.path() / ".claude.json";
  write_file(file, R"({"zeta": 1, "mcpServers": {"other": {"command": "x"},
    "penlore": {"command": "old", "env": {"A": "1"}}}, "alpha": {"b": 2, "a": 1}})");

  ASSERT_TRUE(register_claude_mcp(file, kCli).ok());
  EXPECT_EQ(read_file(file),
            "{\n"
            "  \"alpha\": {\n"
            "    \"a\": 1,\n"
            "    \"b\": 2\n"
            "  },\n"
            "  \"mcpServers\": {\n"
            "    \"other\": {\n"
            "      \"command\": \"x\"\n"
            "    },\n"
            "    \"penlore\": {\n"
            "      \"args\": [\n"
            "        \"mcp-serve\"\n"
            "      ],\n"
            "      \"command\": \"/usr/local/bin/penlore\",\n"
            "      \"type\": \"stdio\"\n"
            "    }\n"
            "  },\n"
            "  \"zeta\": 1\n"
            "}");
}

// Compares parsed JSON, so the layout of the text plays no part here.
TEST(RegisterClaudeMcp, MissingFileIsCreatedButNotItsFolder) {
  testing::TempHome home;
  ASSERT_TRUE(register_claude_mcp(home.path() / ".claude.json", kCli).ok());
  EXPECT_EQ(json::parse(read_file(home.path() / ".claude.json")),
            json::parse(R"({"mcpServers": {"penlore": {"args": ["mcp-serve"],
              "command": "/usr/local/bin/penlore", "type": "stdio"}}})"));
  // The Claude file may be missing but its folder may not, and the failed call must not leave a
  // new folder behind.
  EXPECT_FALSE(register_claude_mcp(home.path() / "missing" / ".claude.json", kCli).ok());
  EXPECT_FALSE(fs::exists(home.path() / "missing"));
}

// Unlike the Claude registration, this one creates the missing parent folder, and its entry has no
// "type" member.
TEST(RegisterCursorMcp, CreatesFoldersAndWritesTheTwoMemberEntry) {
  testing::TempHome home;
  const fs::path file = home.path() / ".cursor" / "mcp.json";
  ASSERT_TRUE(register_cursor_mcp(file, kCli).ok());
  EXPECT_EQ(read_file(file),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"penlore\": {\n"
            "      \"args\": [\n"
            "        \"mcp-serve\"\n"
            "      ],\n"
            "      \"command\": \"/usr/local/bin/penlore\"\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(RegisterCursorMcp, KeepsOtherServersAndReplacesAnOldEntryWhole) {
  testing::TempHome home;
  const fs::path file = home.path() / ".cursor" / "mcp.json";
  write_file(file, R"({"mcpServers": {"penlore": {"command": "old", "env": {"K": "v"}},
    "github": {"command": "gh", "args": ["mcp"]}}})");
  // The command goes into the entry as given: a bare "penlore" is not turned into a full path.
  ASSERT_TRUE(register_cursor_mcp(file, "penlore").ok());
  EXPECT_EQ(json::parse(read_file(file)),
            json::parse(R"({"mcpServers": {"github": {"args": ["mcp"], "command": "gh"},
              "penlore": {"args": ["mcp-serve"], "command": "penlore"}}})"));
}

TEST(RegisterMcp, UnusableFilesGiveTheirErrorAndStayUntouched) {
  testing::TempHome home;
  struct Case {
    fs::path file;
    // Both register functions have this signature, so one loop can run the cases of both.
    Status (*write)(const fs::path&, std::string_view);
    std::string content;
    std::string message;
  };
  const fs::path claude = home.path() / ".claude.json";
  const fs::path cursor = home.path() / ".cursor" / "mcp.json";
  // The byte \xff cannot occur in UTF-8 and is reported as a read error, while an empty file and
  // "{,}" are parse errors. "null" and a list under "mcpServers" are valid JSON of the wrong
  // shape; they are refused and not replaced by an object.
  const Case cases[] = {
      {claude, register_claude_mcp, "", "Failed to parse .claude.json: "},
      {claude, register_claude_mcp, "{\"a\":\"\xff\"}", "Failed to read .claude.json: "},
      {claude, register_claude_mcp, "{\"mcpServers\": []}",
       "Cannot update .claude.json: \"mcpServers\" is not an object"},
      {cursor, register_cursor_mcp, "{,}", "Failed to parse cursor mcp.json: "},
      {cursor, register_cursor_mcp, "null",
       "Cannot update mcp.json: its top-level value is not an object"},
  };
  for (const auto& c : cases) {
    write_file(c.file, c.content);
    auto result = c.write(c.file, kCli);
    ASSERT_FALSE(result.ok()) << c.content;
    // Compares the beginning only, because messages that end in ": " here go on with the cause.
    EXPECT_TRUE(result.error().starts_with(c.message)) << result.error();
    // A failed registration must leave the user's file byte for byte as it was.
    EXPECT_EQ(read_file(c.file), c.content);
  }
}

}  // namespace
}  // namespace penlore
