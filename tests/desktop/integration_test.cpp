// The assistant integration commands over a temporary HOME: exactly which
// files they write and remove, with which texts.
#include "commands/ai/integration.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "command_call.h"
#include "files_below.h"
#include "inject/claude_md.h"
#include "inject/cursor_rule.h"
#include "inject/save_skill.h"
#include "inject/session_log_skill.h"
#include "storage/files/config.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::files_below;
using testing::read_file;
using testing::write_file;

// The home member is declared before root because root's initializer calls home.data_dir();
// members are initialized in declaration order, so swapping them would use home before it exists.
class IntegrationTest : public ::testing::Test {
 protected:
  fs::path claude() const { return home.path() / ".claude"; }
  fs::path cursor() const { return home.path() / ".cursor"; }
  std::string dir_text() const { return root.string(); }

  // Compares both skill files with their builders' output. Only the session log skill depends on
  // the data directory and the language, so a wrong language shows up there and never in the save
  // skill.
  void expect_skills(const fs::path& skills, bool chinese) {
    EXPECT_EQ(read_file(skills / "save/SKILL.md"), build_save_skill());
    EXPECT_EQ(read_file(skills / "penlore-session-log/SKILL.md"),
              build_session_log_skill(dir_text(), chinese));
  }

  testing::TempHome home;
  fs::path root = home.data_dir();
};

TEST_F(IntegrationTest, SetupWritesExactlyTheFilesOfEachLanguage) {
  struct Case {
    const char* lang;
    bool chinese;
  };
  // "zh", "Chinese" and "zh-CN" select the Chinese texts; "fr", which has no texts of its own,
  // gets the same as "en".
  for (const Case c : {Case{"en", false}, Case{"zh", true}, Case{"Chinese", true},
                       Case{"zh-CN", true}, Case{"fr", false}}) {
    SCOPED_TRACE(c.lang);
    // Each language starts without the folders, so a file left by the case before cannot stand in
    // for one this setup failed to write.
    fs::remove_all(claude());
    fs::remove_all(cursor());
    ASSERT_EQ(setup_claude_integration(root, c.lang).value(), "enabled");
    ASSERT_EQ(setup_cursor_integration(root, c.lang).value(), "enabled");

    // Comparing whole sets of relative paths fails on an unexpected extra file as well as on a
    // missing one.
    EXPECT_EQ(files_below(home.path() / ".claude"),
              (std::set<std::string>{"CLAUDE.md", "skills/penlore-session-log/SKILL.md",
                                     "skills/save/SKILL.md"}));
    EXPECT_EQ(read_file(claude() / "CLAUDE.md"), build_claude_md_block(dir_text(), c.chinese));
    expect_skills(claude() / "skills", c.chinese);

    EXPECT_EQ(files_below(cursor()),
              (std::set<std::string>{"rules/penlore.mdc", "skills/penlore-session-log/SKILL.md",
                                     "skills/save/SKILL.md"}));
    EXPECT_EQ(read_file(cursor() / "rules/penlore.mdc"), build_cursor_rule(dir_text(), c.chinese));
    expect_skills(cursor() / "skills", c.chinese);
    EXPECT_TRUE(get_claude_integration_status().value());
    EXPECT_TRUE(get_cursor_integration_status());
  }
  // Without config.toml nothing stored the language.
  EXPECT_FALSE(fs::exists(config_path(root)));
}

TEST_F(IntegrationTest, LanguageIsStoredInAnExistingConfig) {
  Config config;
  config.git.branch = "main";
  fs::create_directories(root);
  ASSERT_TRUE(save_config(config, config_path(root)));
  // Updating the skills stores the language too, not just a full setup. It is kept as given:
  // "Chinese" is not shortened to "zh", and "fr" is stored although its texts are the English
  // ones.
  ASSERT_TRUE(update_cursor_skills(root, "Chinese").ok());
  EXPECT_EQ(load_config(config_path(root))->lang, "Chinese");
  ASSERT_TRUE(setup_claude_integration(root, "fr").ok());
  EXPECT_EQ(load_config(config_path(root))->lang, "fr");
  // A configuration that cannot be read stops the command before any file.
  write_file(config_path(root), "broken [");
  // The setup above already created this folder. Removing it lets the last check prove that the
  // failed call wrote nothing.
  fs::remove_all(claude());
  EXPECT_FALSE(setup_claude_integration(root, "en").ok());
  EXPECT_FALSE(fs::exists(claude()));
}

TEST_F(IntegrationTest, RepeatedSetupKeepsOneBlockAndTheUsersText) {
  write_file(claude() / "CLAUDE.md", "# My rules\n\nBe brief.\n");
  ASSERT_TRUE(setup_claude_integration(root, "en").ok());
  // The second setup must replace the English block with the Chinese one. The exact comparison
  // below would fail if a block were appended or the old one left behind.
  ASSERT_TRUE(setup_claude_integration(root, "zh").ok());
  EXPECT_EQ(read_file(claude() / "CLAUDE.md"),
            "# My rules\n\nBe brief.\n\n" + build_claude_md_block(dir_text(), true));

  EXPECT_EQ(remove_claude_integration().value(), "disabled");
  // Removal takes away the blank line that setup put before the block and the user's own final
  // newline as well, so the text ends right after "brief.".
  EXPECT_EQ(read_file(claude() / "CLAUDE.md"), "# My rules\n\nBe brief.");
  EXPECT_FALSE(get_claude_integration_status().value());
  // The skills stay.
  expect_skills(claude() / "skills", true);
}

TEST_F(IntegrationTest, RemoveClaudeDeletesAFileThatHeldOnlyTheBlock) {
  // Removing when nothing was ever set up is a success with the same answer, not an error.
  EXPECT_EQ(remove_claude_integration().value(), "disabled");
  ASSERT_TRUE(setup_claude_integration(root, "en").ok());
  EXPECT_EQ(remove_claude_integration().value(), "disabled");
  EXPECT_FALSE(fs::exists(claude() / "CLAUDE.md"));
  EXPECT_FALSE(get_claude_integration_status().value());
}

TEST_F(IntegrationTest, ClaudeStatusFollowsTheMarkerOnly) {
  EXPECT_FALSE(get_claude_integration_status().value());
  // The start marker alone, anywhere in the text, counts as enabled; no end marker is needed. The
  // match is case-sensitive, so the upper-case variant below does not count.
  write_file(claude() / "CLAUDE.md", "text <!-- [penlore:start] --> only the start");
  EXPECT_TRUE(get_claude_integration_status().value());
  write_file(claude() / "CLAUDE.md", "<!-- [PENLORE:start] -->");
  EXPECT_FALSE(get_claude_integration_status().value());
  // The byte 0xFF never occurs in UTF-8. An unreadable file is reported as an error rather than as
  // "not enabled".
  write_file(claude() / "CLAUDE.md", "\xff");
  EXPECT_EQ(get_claude_integration_status().error(), "stream did not contain valid UTF-8");
}

TEST_F(IntegrationTest, RemoveCursorKeepsTheUsersOwnFiles) {
  EXPECT_EQ(remove_cursor_integration().value(), "disabled");
  ASSERT_TRUE(setup_cursor_integration(root, "en").ok());
  // One user file shares a folder with a generated skill and the other sits beside the generated
  // rule, so removal has to delete single files and not whole folders.
  write_file(cursor() / "skills/save/notes.md", "mine\n");
  write_file(cursor() / "rules/other.mdc", "mine too\n");

  EXPECT_EQ(remove_cursor_integration().value(), "disabled");
  EXPECT_EQ(files_below(cursor()),
            (std::set<std::string>{"rules/other.mdc", "skills/save/notes.md"}));
  // A skill folder with nothing of the user's in it goes away with its file. Unlike the Claude
  // removal, this one takes the skills too.
  EXPECT_FALSE(fs::exists(cursor() / "skills/penlore-session-log"));
  EXPECT_FALSE(get_cursor_integration_status());
}

TEST_F(IntegrationTest, CursorStatusIsTheRuleFile) {
  ASSERT_TRUE(update_cursor_skills(root, "en").ok());
  EXPECT_EQ(files_below(cursor()),
            (std::set<std::string>{"skills/penlore-session-log/SKILL.md", "skills/save/SKILL.md"}));
  EXPECT_FALSE(get_cursor_integration_status());
  // Existence is enough: an empty rule file turns the status on, while the skills alone did not.
  write_file(cursor() / "rules/penlore.mdc", "");
  EXPECT_TRUE(get_cursor_integration_status());
}

TEST_F(IntegrationTest, FailedSkillKeepsWhatWasWrittenBefore) {
  // A file where the "save" folder should be.
  write_file(claude() / "skills/save", "not a folder");
  // CLAUDE.md is written before the skills, and the save skill before the session log one. The
  // failure at "save" therefore leaves the block in place, with no rollback, and the session log
  // skill is never reached.
  auto answer = setup_claude_integration(root, "en");
  ASSERT_FALSE(answer.ok());
  EXPECT_FALSE(answer.error().empty());
  EXPECT_TRUE(get_claude_integration_status().value());
  EXPECT_FALSE(fs::exists(claude() / "skills/penlore-session-log"));
}

TEST_F(IntegrationTest, RowsReadTheirKeys) {
  for (const char* name : {"setup_claude_integration", "setup_cursor_integration"}) {
    EXPECT_EQ(testing::command_result(name, {{"lang", "en"}}), "enabled") << name;
  }
  // Running the updates in Chinese after the English setups makes the language key visible: the
  // last check finds Chinese skills, which also shows that removing the Claude integration left
  // them.
  for (const char* name : {"update_claude_skills", "update_cursor_skills"}) {
    EXPECT_EQ(testing::command_result(name, {{"lang", "zh"}}), "updated") << name;
  }
  EXPECT_EQ(testing::command_result("get_claude_integration_status"), true);
  EXPECT_EQ(testing::command_result("get_cursor_integration_status"), true);
  EXPECT_EQ(testing::command_result("remove_claude_integration"), "disabled");
  EXPECT_EQ(testing::command_result("remove_cursor_integration"), "disabled");
  EXPECT_EQ(testing::command_result("get_claude_integration_status"), false);
  EXPECT_EQ(testing::command_result("get_cursor_integration_status"), false);
  expect_skills(claude() / "skills", true);
}

}  // namespace
}  // namespace penlore
