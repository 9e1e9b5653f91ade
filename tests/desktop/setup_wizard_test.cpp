// The setup wizard in a temporary HOME: its events, step results and what it
// leaves on disk, with real git and real key files.
#include "commands/setup/setup_wizard.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_call.h"
#include "git_fixtures.h"
#include "inject/claude_md.h"
#include "inject/cursor_rule.h"
#include "inject/save_skill.h"
#include "lib/file_watcher.h"
#include "lib/json.h"
#include "ssh_fixtures.h"
#include "storage/files/config.h"
#include "sync/remote/remote_url.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;

// Runs the wizard against a data directory inside a temporary HOME and records the events it
// emits. A test calls setup(), then looks at the returned steps, the recorded progress and the
// files and git history left behind. Calling setup() twice in one test works on what the first
// call left.
class SetupWizardTest : public ::testing::Test {
 protected:
  // The wizard makes a real commit, and git refuses to commit when it has no author name and
  // email.
  void SetUp() override { testing::write_git_identity(home.path()); }

  // Editors and the SSH key default to none, which makes the short call a plain setup without
  // assistants.
  InitResult setup(const std::string& lang, const std::string& git_url,
                   std::vector<std::string> editors = {},
                   std::optional<std::string> ssh_key_path = std::nullopt) {
    // Drops the events of an earlier call, so that progress() and messages() describe the latest
    // run alone.
    events->clear();
    return run_setup(
        root, events,
        InitRequest{lang, git_url, std::move(ssh_key_path), std::nullopt, std::move(editors)});
  }

  // "step:status" of every progress event.
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& e : events->events_named(kSetupInitProgressEvent)) {
      out.push_back(e.payload["step"].get<std::string>() + ":" +
                    e.payload["status"].get<std::string>());
    }
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : events->events_named(kSetupInitProgressEvent)) {
      out.push_back(e.payload["message"]);
    }
    return out;
  }
  static std::vector<std::string> step_names(const InitResult& result) {
    std::vector<std::string> out;
    for (const auto& step : result.steps) out.push_back(step.name);
    return out;
  }
  // Returns a reference into the given result, so the result has to outlive it. A name that is not
  // found gives a failed step called "missing", and the expectation then fails with a readable
  // message instead of a crash.
  static const StepResult& step(const InitResult& result, const std::string& name) {
    for (const auto& s : result.steps) {
      if (s.name == name) return s;
    }
    // Static because the function returns a reference, which must stay valid after the return.
    static const StepResult none{"missing", false, ""};
    return none;
  }
  // Error output is merged in, so a failing git command shows its reason in the failed comparison.
  std::string git(const std::string& args) {
    return shell_output("git -C " + sh_quote(root) + " " + args + " 2>&1");
  }

  using V = std::vector<std::string>;
  testing::TempHome home;
  // Initialised from home, so it must stay declared after it.
  fs::path root = home.data_dir();
  std::shared_ptr<RecordingEmitter> events = std::make_shared<RecordingEmitter>();
};

TEST_F(SetupWizardTest, LocalOnlySetupWithEveryAssistant) {
  InitResult result = setup("en", "", {"claude", "cursor", "codex"});

  // Progress and results are separate lists with different names. Folders appear here as
  // "directories" and "structure" but as a single "directories" result after the configuration.
  // The assistants have results and no events, and "prepare" has no closing "ok" when it succeeds.
  EXPECT_EQ(progress(),
            (V{"prepare:running", "directories:running", "directories:ok", "git_init:running",
               "git_init:ok", "config:running", "config:ok", "structure:running", "structure:ok",
               "commit:running", "commit:ok", "finish:ok"}));
  EXPECT_EQ(messages().front(), "Preparing setup inputs...");
  EXPECT_EQ(messages().back(), "Setup finished.");
  // Converts the result as the page receives it; the text comparison then fixes the key order and
  // shows that absent values are sent as null.
  Json json = result;
  EXPECT_EQ(json_text(json),
            R"({"success":true,"steps":[)"
            R"({"name":"git_init","ok":true,"message":"Git repository initialized"},)"
            R"({"name":"config","ok":true,"message":"Configuration saved"},)"
            R"({"name":"directories","ok":true,"message":"Directory structure created"},)"
            R"({"name":"claude","ok":true,"message":"Claude Code integration enabled"},)"
            R"({"name":"cursor","ok":true,"message":"Cursor integration enabled"},)"
            R"({"name":"codex","ok":true,"message":"Codex capture enabled"},)"
            R"({"name":"commit","ok":true,"message":"Initial commit created"}],)"
            R"("ssh_public_key":null,"deploy_keys_url":null,"needs_remote_sync":false})");

  for (const char* folder : {"conversations", "favorites/items", "notes/manual", "notes/scratch",
                             ".metadata", "clips", "plans", "imports", "claude-config"}) {
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  }
  EXPECT_EQ(read_file(root / ".gitignore"), ".metadata/\n.ssh/\n.backups/\neditor-anonymous/\n");
  struct stat info {};
  ASSERT_EQ(stat(config_path(root).c_str(), &info), 0);
  // Read and write for the owner and nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The whole file is compared, so with no SSH key chosen there must be no line for one.
  EXPECT_EQ(read_file(config_path(root)),
            "lang = \"en\"\n\n[git]\nremote = \"\"\nbranch = \"main\"\n");
  EXPECT_EQ(git("log --format=%s"), "init: penlore");
  EXPECT_EQ(git("branch --show-current"), "main");
  // An empty URL leaves the repository without any remote, rather than with an empty one.
  EXPECT_EQ(git("remote"), "");

  const std::string dir_text = root.string();
  // The false selects the English block; the language test below expects true for "zh-cn".
  EXPECT_EQ(read_file(home.path() / ".claude/CLAUDE.md"), build_claude_md_block(dir_text, false));
  EXPECT_NE(read_file(home.path() / ".claude/settings.json").find("\"_source\": \"penlore\""),
            std::string::npos);
  EXPECT_NE(read_file(home.path() / ".claude.json").find("\"command\": \"penlore\""),
            std::string::npos);
  EXPECT_NE(read_file(home.path() / ".cursor/mcp.json").find("\"command\": \"penlore\""),
            std::string::npos);
  EXPECT_EQ(read_file(home.path() / ".cursor/rules/penlore.mdc"),
            build_cursor_rule(dir_text, false));
  // Claude and Cursor each receive their own copy of the skills, in their own folder.
  for (const char* skills : {".claude/skills", ".cursor/skills"}) {
    EXPECT_EQ(read_file(home.path() / skills / "save/SKILL.md"), build_save_skill());
    EXPECT_TRUE(fs::is_regular_file(home.path() / skills / "penlore-session-log/SKILL.md"));
  }
}

TEST_F(SetupWizardTest, HttpsRemoteRecordsRemoteAndTracking) {
  InitResult result = setup("en", "https://example.com/me/notes.git");
  EXPECT_TRUE(result.success);
  // A remote adds two steps to the local run: "remote" follows the configuration, and "tracking"
  // comes last because it needs the commit to exist.
  EXPECT_EQ(step_names(result),
            (V{"git_init", "config", "remote", "directories", "commit", "tracking"}));
  EXPECT_EQ(progress().back(), "finish:ok");
  // The list ends with tracking:running, the outcome of tracking, and finish:ok, so the third
  // entry from the end is where tracking starts.
  EXPECT_EQ(progress().at(progress().size() - 3), "tracking:running");
  EXPECT_EQ(result.ssh_public_key, std::nullopt);
  EXPECT_EQ(result.deploy_keys_url, std::nullopt);
  EXPECT_TRUE(result.needs_remote_sync);
  // The URL is kept in two places, git's own origin and the configuration file, and both have to
  // agree.
  EXPECT_EQ(git("remote get-url origin"), "https://example.com/me/notes.git");
  EXPECT_EQ(load_config(config_path(root))->git.remote, "https://example.com/me/notes.git");
}

// The setup holds a remote URL to the rule `set_remote` does: one that git
// would run a program for, or a URL of any length, is refused before
// anything is made, and the answer says why.
TEST_F(SetupWizardTest, RemoteUrlsThatSetRemoteRefusesAreRefusedBeforeAnythingIsMade) {
  // The first URL would be read by git as an option, the next two name transport helpers (ext runs
  // a command, fd uses an open descriptor), and the last is simply 200 KiB long. Failure messages
  // print 40 characters of the URL to stay readable.
  for (const std::string& url :
       {std::string("--upload-pack=touch /tmp/owned"), std::string("ext::sh -c touch% /tmp/owned"),
        std::string("fd::17"), "https://example.com/" + std::string(200 * 1024, 'a')}) {
    InitResult result = setup("en", url);
    EXPECT_FALSE(result.success) << url.substr(0, 40);
    ASSERT_EQ(result.steps.size(), 1u) << url.substr(0, 40);
    EXPECT_EQ(result.steps[0].name, "remote");
    // The expected text comes from check_remote_url itself, so the wizard has to pass on that
    // function's reason word for word.
    EXPECT_EQ(result.steps[0].message, check_remote_url(url).error());
    EXPECT_EQ(progress(), (V{"prepare:running", "prepare:error"}));
    // Not even the data directory may exist: the check comes before the first thing is created.
    EXPECT_FALSE(fs::exists(root)) << url.substr(0, 40);
  }
}

TEST_F(SetupWizardTest, SshRemoteKeyChecks) {
  const fs::path ssh = home.path() / ".ssh";
  testing::make_ssh_key(ssh / "plain");
  testing::make_ssh_key(ssh / "locked", "passphrase");
  // A copy of a usable private key without its .pub file, so that the missing public half is the
  // only reason for the failure.
  write_file(ssh / "nopub", read_file(ssh / "plain"));
  fs::create_directories(ssh / "folder");
  struct Case {
    std::optional<std::string> key;
    std::string failure;
  };
  // The copy without a .pub file and the path that does not exist give the same text. The last row
  // names a good key by a relative path and is still refused, so being absolute is a condition of
  // its own.
  const Case cases[] = {
      {std::nullopt, "SSH key selection required"},
      {(ssh / "locked").string(),
       "SSH private key requires a passphrase; generate a dedicated Penlore key for background "
       "sync"},
      {(ssh / "nopub").string(), "SSH key error: No such file or directory"},
      {(ssh / "missing").string(), "SSH key error: No such file or directory"},
      {(ssh / "folder").string(), "SSH key error: the key is not a regular file"},
      {".ssh/plain", "SSH key error: the key path is not absolute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.value_or("no key"));
    // Each row starts without a data directory; otherwise the repository of the row before would
    // still be there.
    fs::remove_all(root);
    InitResult result = setup("en", "git@github.com:me/notes.git", {"claude"}, c.key);
    EXPECT_FALSE(result.success);
    // A bad key ends the run at once: Claude was asked for, yet its step, the configuration and
    // the commit are missing from the results.
    ASSERT_EQ(step_names(result), (V{"git_init", "ssh_key"}));
    EXPECT_EQ(result.steps[1].message, c.failure);
    EXPECT_FALSE(result.steps[1].ok);
    // The key failure has no event of its own and no "finish" follows, so a page watching progress
    // alone would not learn of it; the returned result carries the error.
    EXPECT_EQ(progress(), (V{"prepare:running", "directories:running", "directories:ok",
                             "git_init:running", "git_init:ok"}));
    EXPECT_FALSE(fs::exists(config_path(root)));
    EXPECT_TRUE(fs::is_directory(root / ".metadata"));
    // The origin is recorded before the key is looked at, so it remains after the failure.
    EXPECT_EQ(git("remote get-url origin"), "git@github.com:me/notes.git");
    EXPECT_FALSE(result.needs_remote_sync);
  }

  const std::string public_key = read_file(ssh / "plain.pub");
  // The data directory of the last refused row is still there, so this also shows that a setup can
  // be repeated with a good key after a failure.
  InitResult short_form = setup("en", "git@github.com:me/notes.git", {}, (ssh / "plain").string());
  EXPECT_TRUE(short_form.success);
  EXPECT_EQ(step(short_form, "ssh_key").message, "SSH key selected");
  // The file ends in a newline, which the returned key leaves out so that it can be pasted as it
  // is.
  EXPECT_EQ(short_form.ssh_public_key, public_key.substr(0, public_key.size() - 1));
  // Built from the remote: host github.com and path me/notes, without the .git ending.
  EXPECT_EQ(short_form.deploy_keys_url, "https://github.com/me/notes/settings/keys");
  EXPECT_EQ(load_config(config_path(root))->git.ssh_key_path, (ssh / "plain").string());

  InitResult long_form =
      setup("en", "ssh://git@example.com/me/notes.git", {}, (ssh / "plain").string());
  EXPECT_TRUE(long_form.ssh_public_key.has_value());
  // The address of the key settings page is known for GitHub but not for this host, while the
  // public key is returned either way.
  EXPECT_EQ(long_form.deploy_keys_url, std::nullopt);
}

TEST_F(SetupWizardTest, ProgressLanguageIsStricterThanTheFilesLanguage) {
  setup("zh", "", {"claude"});
  EXPECT_EQ(messages().front(), "正在准备初始化参数...");
  EXPECT_EQ(messages().back(), "初始化流程已完成。");

  // Progress texts are Chinese for exactly "zh". "zh-cn" gets English progress and an English step
  // message, but the Chinese CLAUDE.md block, and the configuration keeps the language as it was
  // given.
  InitResult result = setup("zh-cn", "", {"claude"});
  EXPECT_EQ(messages().front(), "Preparing setup inputs...");
  EXPECT_EQ(read_file(home.path() / ".claude/CLAUDE.md"),
            build_claude_md_block(root.string(), true));
  EXPECT_EQ(step(result, "claude").message, "Claude Code integration enabled");
  EXPECT_EQ(load_config(config_path(root))->lang, "zh-cn");
}

TEST_F(SetupWizardTest, EditorsAreMatchedExactlyAndRecordedOnceInFixedOrder) {
  // "CLAUDE" is dropped without an error, the repeated "claude" counts once, and claude precedes
  // codex although the request lists codex first.
  InitResult result = setup("en", "", {"codex", "CLAUDE", "claude", "claude"});
  EXPECT_EQ(step_names(result),
            (V{"git_init", "config", "directories", "claude", "codex", "commit"}));
}

TEST_F(SetupWizardTest, FailedSettingsHookStopsTheClaudeStepOnly) {
  // An existing settings file that cannot be parsed must stop the hook from being added, because
  // the user's own settings are in it.
  write_file(home.path() / ".claude/settings.json", "{ not json");
  InitResult result = setup("en", "", {"claude", "cursor"});
  EXPECT_FALSE(result.success);
  const StepResult& claude = step(result, "claude");
  EXPECT_FALSE(claude.ok);
  // A result of 0 from rfind with start 0 means the message begins with this text; the parser's
  // own wording after it is left open.
  EXPECT_EQ(claude.message.rfind("Claude setup failed: Settings hook failed: Failed to parse "
                                 "settings.json",
                                 0),
            0u)
      << claude.message;
  // Shows the order inside the Claude step: CLAUDE.md is written before the settings hook, while
  // .claude.json and the skills come after it and are therefore absent.
  EXPECT_TRUE(fs::exists(home.path() / ".claude/CLAUDE.md"));
  EXPECT_FALSE(fs::exists(home.path() / ".claude.json"));
  EXPECT_FALSE(fs::exists(home.path() / ".claude/skills"));
  EXPECT_TRUE(step(result, "cursor").ok);
  // "finish:ok" says that the run reached its end, not that each step succeeded; the success field
  // holds that.
  EXPECT_EQ(progress().back(), "finish:ok");
}

TEST_F(SetupWizardTest, RepeatedSetupOpensTheRepositoryAndMakesNoEmptyCommit) {
  ASSERT_TRUE(setup("en", "").success);
  // Adds a commit of the user's own between the two runs, so that a repository made anew or a
  // rewritten history would be noticed.
  write_file(root / "notes/manual/kept.md", "# Kept\n");
  git("add -A");
  git("commit -qm note");
  InitResult again = setup("en", "https://example.com/r.git");
  EXPECT_TRUE(again.success);
  // The step reports the same text even though nothing was committed this time; the log below is
  // what shows the difference.
  EXPECT_EQ(step(again, "commit").message, "Initial commit created");
  EXPECT_EQ(git("log --format=%s"), "note\ninit: penlore");
  EXPECT_TRUE(fs::exists(root / "notes/manual/kept.md"));
  EXPECT_EQ(git("remote get-url origin"), "https://example.com/r.git");
}

TEST_F(SetupWizardTest, FailedConfigurationWriteLetsTheRestRun) {
  fs::create_directories(config_path(root));  // a folder where the file goes
  InitResult result = setup("en", "https://example.com/r.git");
  EXPECT_FALSE(result.success);
  EXPECT_FALSE(step(result, "config").ok);
  EXPECT_EQ(step(result, "config").message.rfind("Config save failed: ", 0), 0u);
  // Unlike a bad SSH key, a failed configuration write does not end the run: all the later steps
  // are still present.
  EXPECT_EQ(step_names(result),
            (V{"git_init", "config", "remote", "directories", "commit", "tracking"}));
  EXPECT_TRUE(result.needs_remote_sync);
  const V sent = progress();
  // The error sits in the middle of the list, so it is searched for and not expected at a fixed
  // place.
  EXPECT_NE(std::find(sent.begin(), sent.end(), "config:error"), sent.end());
}

// A file where a folder must be: the failure names it.
TEST_F(SetupWizardTest, FolderFailureNamesThePathInTheWay) {
  testing::write_file(root / "notes", "a file where the notes folder goes\n");
  InitResult layout = setup("en", "");
  EXPECT_FALSE(layout.success);
  // The run ends at the folders: "directories" is the last result, with no commit after it.
  EXPECT_EQ(layout.steps.back().name, "directories");
  EXPECT_EQ(layout.steps.back().message, "Failed: Not a directory: " + (root / "notes").string());

  // Clears the first case, so that a plain file can take the place of the data directory itself.
  fs::remove_all(root);
  testing::write_file(root, "a file where the data directory goes\n");
  InitResult metadata = setup("en", "");
  // Without a data directory nothing else can start, so a single failed step comes back and
  // git_init is not among the results.
  ASSERT_EQ(metadata.steps.size(), 1u);
  EXPECT_EQ(metadata.steps[0].message.rfind("Failed: ", 0), 0u);
  // Fixes the beginning and the end of the message, where the path must stand, and leaves the
  // system's text between them open.
  EXPECT_TRUE(metadata.steps[0].message.ends_with(": " + root.string()))
      << metadata.steps[0].message;
}

TEST_F(SetupWizardTest, CommandSetsUpTheDataDirectoryAndStatusFollows) {
  // The command takes no emitter from its caller, so the recorder has to be installed first for
  // progress() to see its events.
  set_app_handle(events);
  EXPECT_EQ(testing::command_result("get_status")["initialized"], false);
  const Json request = {{"lang", "en"}, {"git_url", ""}, {"editors", Json::array({"codex"})}};
  Json result = testing::command_result("init_penlore", {{"request", request}});
  EXPECT_EQ(result["success"], true);
  // The five are git_init, config, directories, codex and commit. The count of twelve events
  // equals that of the local run with three assistants, as assistants add no events.
  EXPECT_EQ(result["steps"].size(), 5u);
  EXPECT_EQ(progress().size(), 12u);
  EXPECT_EQ(testing::command_result("get_status")["initialized"], true);
  // A successful setup through the command also starts the watcher, which needs the data directory
  // to exist.
  EXPECT_TRUE(file_watcher_running());
  // A request without git_url is refused, whereas an empty one means a local setup: the page has
  // to state the choice.
  EXPECT_EQ(testing::command_error("init_penlore", {{"request", {{"lang", "en"}}}}),
            "invalid args `request` for command `init_penlore`: missing field `git_url`");
}

}  // namespace
}  // namespace penlore
