// The hook entry in Claude Code's settings.json: placement, replacement and
// the shared-JSON rules (strict read, sorted keys, untouched on failure).
#include "inject/settings_hook.h"

#include <gtest/gtest.h>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

// Members are initialized in the order they are declared, and `settings` and `dir` are both
// derived from `home`, so `home` must stay first. The `.claude` folder does not exist at the
// start; a test that needs it makes it.
class SettingsHookTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path settings = home.path() / ".claude" / "settings.json";
  std::string dir = home.data_dir().string();
};

TEST_F(SettingsHookTest, MissingFileBecomesOneHookEntryInExactForm) {
  // Only the folder is made here: the install creates a missing file, but not the folder that
  // holds it.
  fs::create_directories(settings.parent_path());
  ASSERT_TRUE(install_claude_post_tool_hook(settings, dir).ok());
  const std::string command = build_post_tool_hook_command(dir).value();
  const json expected_command = command;  // the writer's own escaping
  // A byte-for-byte comparison, so indentation, key order (`_source` before `hooks` before
  // `matcher`) and the absent final line break all count.
  EXPECT_EQ(read_file(settings),
            "{\n"
            "  \"hooks\": {\n"
            "    \"PostToolUse\": [\n"
            "      {\n"
            "        \"_source\": \"penlore\",\n"
            "        \"hooks\": [\n"
            "          {\n"
            "            \"async\": true,\n"
            "            \"command\": " + expected_command.dump() + ",\n"
            "            \"type\": \"command\"\n"
            "          }\n"
            "        ],\n"
            "        \"matcher\": \"Write|Edit\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
}

TEST_F(SettingsHookTest, MissingFolderFailsWithTheSystemError) {
  auto result = install_claude_post_tool_hook(settings, dir);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("No such file or directory"), std::string::npos)
      << result.error();
  // The failed install must not leave the folder behind as a side effect.
  EXPECT_FALSE(fs::exists(settings.parent_path()));
}

// The tag is matched exactly: "Penlore" with a capital, a number as `_source` and an entry that is
// no object all belong to others and must survive in their places.
TEST_F(SettingsHookTest, TwoInstallsKeepOtherEntriesAndOneTaggedEntryLast) {
  write_file(settings, R"js({"permissions": {"allow": ["Bash(ls)"]}, "hooks": {"PostToolUse": [
    {"matcher": "Bash", "hooks": [{"type": "command", "command": "other-tool"}]},
    {"_source": "Penlore", "matcher": "x"},
    {"_source": 7},
    "not an object"
  ], "Stop": []}, "model": "opus", "émoji": "日本"})js");

  ASSERT_TRUE(install_claude_post_tool_hook(settings, dir).ok());
  ASSERT_TRUE(install_claude_post_tool_hook(settings, dir).ok());

  const std::string text = read_file(settings);
  const json root = json::parse(text);
  const json& entries = root["hooks"]["PostToolUse"];
  // Four foreign entries plus one of ours: the second install replaces the entry of the first,
  // where appending again would give 6.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0],
            json::parse(R"({"matcher": "Bash", "hooks": [{"type": "command", "command": "other-tool"}]})"));
  EXPECT_EQ(entries[1]["_source"], "Penlore");
  EXPECT_EQ(entries[2]["_source"], 7);
  EXPECT_EQ(entries[3], "not an object");
  EXPECT_EQ(entries[4]["_source"], "penlore");
  EXPECT_EQ(entries[4]["hooks"][0]["command"], build_post_tool_hook_command(dir).value());
  EXPECT_EQ(root["hooks"]["Stop"], json::array());
  EXPECT_EQ(root["permissions"]["allow"][0], "Bash(ls)");

  // Sorted keys, non-ASCII as is, no final line break.
  EXPECT_LT(text.find("\"hooks\""), text.find("\"model\""));
  EXPECT_LT(text.find("\"model\""), text.find("\"permissions\""));
  // In UTF-8 "é" starts with a byte above all ASCII letters, so this key sorts after
  // "permissions".
  EXPECT_LT(text.find("\"permissions\""), text.find("\"\u00e9moji\": \"\u65e5\u672c\""));
  EXPECT_NE(text.find("\"matcher\": \"Bash\""), std::string::npos);
  // The input wrote "type" before "command" here, so the sorting reaches into the entries of other
  // tools too.
  EXPECT_LT(text.find("\"command\": \"other-tool\""), text.find("\"type\": \"command\""));
  EXPECT_EQ(text.back(), '}');
}

TEST_F(SettingsHookTest, RemoveTaggedHooksKeepsEverythingElseInOrder) {
  // Two tagged entries stand apart, one with an extra key, so removal must neither stop at the
  // first match nor skip an element after erasing; a null `_source` is no tag.
  json entries = json::parse(
      R"([{"_source": "penlore"}, 1, {"_source": "penlore", "x": 2}, {"a": 1}, {"_source": null}])");
  remove_tagged_hooks(entries);
  EXPECT_EQ(entries, json::parse(R"([1, {"a": 1}, {"_source": null}])"));
}

TEST_F(SettingsHookTest, UnusableFilesGiveTheirErrorAndStayUntouched) {
  // Each content is paired with the start of its error. An empty file is an error, unlike a
  // missing one, which counts as a fresh start. The lone byte E9 opens a longer UTF-8 sequence
  // that the quote after it breaks off, so that case fails as a read error, before any parsing
  // error.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Failed to parse settings.json: "},
      {"{\"a\": 1,}", "Failed to parse settings.json: "},
      {"{\"a\": 1} // note", "Failed to parse settings.json: "},
      {"{} {}", "Failed to parse settings.json: "},
      {"{\"a\": \"caf\xe9\"}", "Failed to read settings.json: stream did not contain valid UTF-8"},
      {"[]", "Cannot update settings.json: its top-level value is not an object"},
      {"\"text\"", "Cannot update settings.json: its top-level value is not an object"},
      {R"({"hooks": []})", "Cannot update settings.json: \"hooks\" is not an object"},
      {R"({"hooks": {"PostToolUse": {}}})",
       "Cannot update settings.json: \"PostToolUse\" is not an array"},
  };
  for (const auto& [content, message] : cases) {
    write_file(settings, content);
    auto result = install_claude_post_tool_hook(settings, dir);
    ASSERT_FALSE(result.ok()) << content;
    // Only the start is compared, since the parser's own detail follows the prefix in the parse
    // errors.
    EXPECT_TRUE(result.error().starts_with(message)) << result.error();
    EXPECT_EQ(read_file(settings), content);
  }
}

// Unlike the malformed texts above, a key given twice is no error: the install goes through and
// "model" reads back as "b".
TEST_F(SettingsHookTest, RepeatedKeysKeepTheLaterValue) {
  write_file(settings, R"({"model": "a", "model": "b"})");
  ASSERT_TRUE(install_claude_post_tool_hook(settings, dir).ok());
  EXPECT_EQ(json::parse(read_file(settings))["model"], "b");
}

}  // namespace
}  // namespace penlore
