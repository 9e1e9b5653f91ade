// Branch, remote and language of the repository configuration, with real git
// in a temporary HOME and a local bare repository as the remote.
#include "commands/sync/repo_settings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_call.h"
#include "expect_error.h"
#include "git_fixtures.h"
#include "storage/files/config.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

// Each test starts with a git repository on main in the data directory and no config.toml; a test
// that needs one calls write_config first. Most tests then check two places after a call, the
// stored configuration and git itself, because a setter has to keep both in step.
class RepoSettingsTest : public ::testing::Test {
 protected:
  // The identity has to be there before a test commits, as git refuses a commit without one.
  // Naming main explicitly keeps the result independent of git's own default branch.
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(root)), 0);
  }

  // ASSERT_TRUE needs a function returning void, and its failure leaves only this helper, so the
  // calling test goes on.
  void write_config(const Config& config) { ASSERT_TRUE(save_config(config, config_path(root))); }
  // A configuration with this branch and nothing else.
  static Config on_branch(const std::string& branch) {
    Config config;
    config.git.branch = branch;
    return config;
  }
  Config stored() { return load_config(config_path(root)).value(); }
  std::string config_text() { return testing::read_file(config_path(root)); }

  // The arguments reach the shell unquoted, so one string can hold several words. Standard error
  // is merged into the result, which lets a test look for git's own failure message.
  std::string git(const std::string& args) {
    return shell_output("git -C " + sh_quote(root) + " " + args + " 2>&1");
  }

  // Must stay declared before root: members are initialised in declaration order, and root is
  // computed from home.
  testing::TempHome home;
  fs::path root = home.data_dir();
};

TEST_F(RepoSettingsTest, GetBranch) {
  // Neither a repository without config.toml nor a directory that does not exist is an error: both
  // answer the default, main.
  EXPECT_EQ(get_branch(root).value(), "main");
  EXPECT_EQ(get_branch(home.path() / "missing").value(), "main");
  write_config(on_branch("develop"));
  EXPECT_EQ(get_branch(root).value(), "develop");
  // The default stands in only for an absent file. A [git] table without a branch is reported as
  // an error instead.
  testing::write_file(config_path(root), "lang = \"en\"\n[git]\nremote = \"\"\n");
  EXPECT_NE(get_branch(root).error().find("missing field `branch`"), std::string::npos);
}

TEST_F(RepoSettingsTest, SetBranchRefusesNamesGitRefusesBeforeWritingAnything) {
  write_config(on_branch("main"));
  // Comparing the raw text also catches a rewrite that would load back as the same values.
  const std::string before = config_text();
  // Each name breaks a different rule of git's: empty, leading dash, two dots, a space, the .lock
  // ending, and a tilde.
  for (const char* name : {"", "-x", "a..b", "has space", "end.lock", "x~1"}) {
    testing::expect_error(set_branch(root, name),
                          std::string("'") + name + "' is not a valid branch name");
    EXPECT_EQ(config_text(), before) << name;
  }
}

TEST_F(RepoSettingsTest, SetBranchStoresTheNameAndMovesTheLocalBranch) {
  write_config(on_branch("main"));
  // Until the first commit main is an unborn branch, so this gives the rename a real one to move.
  git("commit -q --allow-empty -m first");
  EXPECT_EQ(set_branch(root, "feature/x").value(), "main \u2192 feature/x");
  EXPECT_EQ(stored().git.branch, "feature/x");
  EXPECT_EQ(git("branch --show-current"), "feature/x");
  // Without config.toml there is nothing to change.
  fs::remove(config_path(root));
  EXPECT_FALSE(set_branch(root, "other").ok());
}

TEST_F(RepoSettingsTest, SetRemoteStoresTrimmedUrlAndPointsOrigin) {
  write_config(on_branch("main"));
  const fs::path origin = testing::make_bare_remote(home.path() / "origin.git");

  // The spaces in front and the tab and newline behind must not reach config.toml or origin, which
  // are both compared with the bare path below.
  EXPECT_EQ(set_remote(root, "  " + origin.string() + "\t\n", std::nullopt).value(), "ok");
  EXPECT_EQ(stored().git.remote, origin.string());
  EXPECT_EQ(git("remote get-url origin"), origin.string());

  // A URL of none of git's forms, or a remote helper, is refused before
  // anything is written: the stored remote and "origin" stay.
  for (const char* bad : {"--upload-pack=touch pwned", "::not a remote::", "not a url at all",
                          "ext::sh -c touch% pwned"}) {
    auto refused = set_remote(root, bad, std::nullopt);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_NE(refused.error().find(bad), std::string::npos) << refused.error();
    EXPECT_EQ(stored().git.remote, origin.string());
    EXPECT_EQ(git("remote get-url origin"), origin.string());
  }
  // Two of the refused strings carry a touch command, so this looks for the file it would leave
  // when run in the repository.
  EXPECT_FALSE(fs::exists(root / "pwned"));

  // An empty URL is a valid request to clear the remote: the stored value becomes empty and origin
  // is removed from git.
  EXPECT_EQ(set_remote(root, "", std::nullopt).value(), "ok");
  EXPECT_EQ(stored().git.remote, "");
  EXPECT_NE(git("remote get-url origin").find("No such remote"), std::string::npos);

  // A data directory that is no repository still answers "ok".
  fs::remove_all(root / ".git");
  EXPECT_EQ(set_remote(root, "/srv/first.git", std::nullopt).value(), "ok");
  EXPECT_EQ(stored().git.remote, "/srv/first.git");
}

TEST_F(RepoSettingsTest, SetRemoteAccessTokenRules) {
  struct Case {
    std::optional<std::string> stored_before;
    std::string url;
    std::optional<std::string> token;
    std::optional<std::string> stored_after;
  };
  // A given token is trimmed and replaces the stored one, so " tok-1 " is kept as "tok-1". A
  // missing or blank token keeps "old" while there is a URL. With a blank URL the stored token is
  // dropped, unless the same call brings a new one, as "kept" does.
  const Case cases[] = {
      {std::nullopt, "https://h/r.git", " tok-1 ", "tok-1"},
      {"old", "https://h/r.git", std::nullopt, "old"},
      {"old", "https://h/r.git", "   ", "old"},
      {"old", "https://h/r.git", "new", "new"},
      {"old", "", std::nullopt, std::nullopt},
      {"old", "  ", "", std::nullopt},
      {"old", "", "kept", "kept"},
  };
  for (const auto& c : cases) {
    // Written anew for each case, so that no case sees the token the one before it left.
    write_config(Config{GitConfig{"https://h/r.git", "main", std::nullopt, c.stored_before}, "en"});
    auto answer = set_remote(root, c.url, c.token);
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The token is never part of the answer.
    EXPECT_EQ(*answer, "ok");
    EXPECT_EQ(stored().git.access_token, c.stored_after) << c.url;
  }
}

TEST_F(RepoSettingsTest, SetRemoteWithoutConfigFailsAndRunsNoGit) {
  const fs::path origin = testing::make_bare_remote(home.path() / "origin.git");
  EXPECT_FALSE(set_remote(root, origin.string(), std::nullopt).ok());
  // The URL is usable and the repository exists, so an empty list of remotes shows that the
  // missing configuration stopped the call before origin was added.
  EXPECT_EQ(git("remote"), "");
}

TEST_F(RepoSettingsTest, SetLanguage) {
  // The match is exact: other case, a region suffix or a leading space is refused, not normalised.
  for (const char* lang : {"EN", "zh-cn", "", " en", "fr"}) {
    testing::expect_error(set_language(root, lang), "Unsupported language");
  }
  // No config.toml: answered, nothing written.
  EXPECT_EQ(set_language(root, "zh").value(), "zh");
  EXPECT_FALSE(fs::exists(config_path(root)));

  write_config(on_branch("main"));
  EXPECT_EQ(set_language(root, "zh").value(), "zh");
  EXPECT_EQ(stored().lang, "zh");
  // The stored value is not written again.
  fs::last_write_time(config_path(root), fs::file_time_type());
  EXPECT_EQ(set_language(root, "zh").value(), "zh");
  // The file was given a fixed old time above, and a write would have moved it to the present.
  EXPECT_EQ(fs::last_write_time(config_path(root)), fs::file_time_type());
}

TEST_F(RepoSettingsTest, SetLanguageTellsTheTrayAlsoWithoutConfig) {
  auto app = std::make_shared<RecordingEmitter>();
  EXPECT_EQ(set_language_and_tell(app, root, "zh").value(), "zh");
  testing::expect_error(set_language_and_tell(app, root, "fr"), "Unsupported language");
  write_config(on_branch("main"));
  EXPECT_EQ(set_language_and_tell(app, root, "en").value(), "en");
  std::vector<Json> told;
  for (const auto& event : app->events_named(kLanguageChangedEvent)) told.push_back(event.payload);
  // Three calls but two events: the refused "fr" sends none, while the first "zh" is told although
  // no config.toml existed.
  EXPECT_EQ(told, (std::vector<Json>{Json{{"lang", "zh"}}, Json{{"lang", "en"}}}));
  EXPECT_EQ(app->events().size(), 2u);
}

TEST_F(RepoSettingsTest, SetConfigLanguageStoresAnyText) {
  write_config(on_branch("main"));
  // Unlike set_language, this one takes text that is no language code and stores it unchanged.
  ASSERT_TRUE(set_config_language(root, "Chinese"));
  EXPECT_EQ(stored().lang, "Chinese");
  testing::write_file(config_path(root), "not toml [");
  // A file that does not parse is an error and is not replaced by a new configuration.
  EXPECT_FALSE(set_config_language(root, "en").ok());
}

// The commands are called by name with JSON arguments and get no root, yet they must act on the
// same data directory that stored() reads.
TEST_F(RepoSettingsTest, RowsReadTheirKeys) {
  EXPECT_EQ(testing::command_result("get_branch"), "main");
  write_config(on_branch("main"));
  EXPECT_EQ(testing::command_result("set_branch", {{"name", "dev"}}), "main \u2192 dev");
  EXPECT_EQ(testing::command_error("set_branch", {{"name", "-x"}}),
            "'-x' is not a valid branch name");
  EXPECT_EQ(
      testing::command_result("set_remote", {{"url", "https://h/r.git"}, {"accessToken", "t"}}),
      "ok");
  // A null accessToken counts as not given, so the "t" of the call before is still stored below.
  EXPECT_EQ(
      testing::command_result("set_remote", {{"url", "https://h/r.git"}, {"accessToken", nullptr}}),
      "ok");
  EXPECT_EQ(stored().git.access_token, "t");
  EXPECT_EQ(testing::command_result("set_language", {{"lang", "zh"}}), "zh");
  EXPECT_EQ(testing::command_error("set_language", {{"lang", "EN"}}), "Unsupported language");
  EXPECT_EQ(testing::command_result("get_branch"), "dev");
}

}  // namespace
}  // namespace penlore
