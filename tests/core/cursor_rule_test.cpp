// The Cursor rule file, the session-log skill and file removal.
#include "inject/cursor_rule.h"

#include <gtest/gtest.h>

#include "inject/session_log_skill.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

TEST(CursorRule, WritesTheWholeFileAndCreatesItsFolders) {
  testing::TempHome home;
  const fs::path rule = home.path() / ".cursor" / "rules" / "penlore.mdc";
  const std::string dir = home.data_dir().string();

  ASSERT_TRUE(write_cursor_rule(rule, dir, false).ok());
  EXPECT_EQ(read_file(rule), build_cursor_rule(dir, false));

  // The added line makes the file differ from anything the builder returns, so the second write
  // only passes if it replaces the whole file. A write that appended, or that left an existing
  // file alone, would fail the comparison below.
  write_file(rule, read_file(rule) + "\nuser addition\n");
  ASSERT_TRUE(write_cursor_rule(rule, dir, true).ok());
  EXPECT_EQ(read_file(rule), build_cursor_rule(dir, true));
  // `{YYYY-MM}` is expected literally in the rule, as a pattern and not a filled-in month, while
  // the data directory in front of it is expanded.
  EXPECT_NE(read_file(rule).find(dir + "/conversations/{YYYY-MM}/"), std::string::npos);
  EXPECT_EQ(read_file(rule).find("user addition"), std::string::npos);
}

TEST(CursorRule, RemoveFileIfExists) {
  testing::TempHome home;
  const fs::path rule = home.path() / "penlore.mdc";
  // A missing file counts as removed, so callers need not look first.
  EXPECT_TRUE(remove_file_if_exists(rule).ok());

  write_file(rule, "x");
  ASSERT_TRUE(remove_file_if_exists(rule).ok());
  EXPECT_FALSE(fs::exists(rule));

  // The folder is empty on purpose: `std::filesystem::remove` would delete an empty folder without
  // complaint, so the refusal has to come from a check of its own.
  fs::create_directories(home.path() / "folder.mdc");
  auto result = remove_file_if_exists(home.path() / "folder.mdc");
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(fs::is_directory(home.path() / "folder.mdc"));
}

TEST(SessionLogSkill, WritesSkillMdForEachAssistant) {
  testing::TempHome home;
  const std::string dir = home.data_dir().string();
  const fs::path claude = home.path() / ".claude" / "skills" / "penlore-session-log";
  const fs::path cursor = home.path() / ".cursor" / "skills" / "penlore-session-log";

  ASSERT_TRUE(write_session_log_skill(claude, dir, false).ok());
  ASSERT_TRUE(write_session_log_skill(cursor, dir, true).ok());
  EXPECT_EQ(read_file(claude / "SKILL.md"), build_session_log_skill(dir, false));
  EXPECT_EQ(read_file(cursor / "SKILL.md"), build_session_log_skill(dir, true));
  EXPECT_TRUE(read_file(cursor / "SKILL.md").ends_with("\n`" + dir + "`\n"));

  // A plain file stands where a parent folder is needed, so creating the skill's folder must fail
  // and come back as an error result.
  write_file(home.path() / "blocked", "");
  EXPECT_FALSE(write_session_log_skill(home.path() / "blocked" / "skill", dir, false).ok());
}

}  // namespace
}  // namespace penlore
