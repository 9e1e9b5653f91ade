#include "sync/git/git_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>

#include "git_fixtures.h"
#include "loopback_http_server.h"
#include "temp_home.h"

namespace penlore {
namespace {

using testing::TempHome;

// With the time limit at its default of 60 s.
const std::string kOptions =
    "-o BatchMode=yes -o StrictHostKeyChecking=accept-new -o ConnectTimeout=10 "
    "-o ServerAliveInterval=60 -o ServerAliveCountMax=2";

TEST(GitTimeout, ReadsTheVariableAtEachRun) {
  unsetenv("PENLORE_GIT_TIMEOUT_SECS");
  EXPECT_EQ(git_timeout_secs(), 60u);
  const std::pair<const char*, uint64_t> cases[] = {
      {"0", 60},    {"abc", 60}, {" 30", 60}, {"30 ", 60}, {"-30", 60}, {"+", 60}, {"", 60},
      {"18446744073709551616", 60}, {"18446744073709551615", 18446744073709551615ull},
      {"30", 30},   {"+30", 30},  {"\xff", 60}, {"1", 1},
  };
  for (const auto& [value, expected] : cases) {
    setenv("PENLORE_GIT_TIMEOUT_SECS", value, 1);
    EXPECT_EQ(git_timeout_secs(), expected) << '"' << value << '"';
  }
}

// ssh asks after the time limit of silence and gives up two limits later:
// it never ends a connection that the runner would still let work. Past
// what ssh takes, the largest interval it takes.
TEST(GitSshCommand, TheKeepAliveFollowsTheTimeLimit) {
  const std::pair<const char*, const char*> cases[] = {
      {"60", "60"}, {"2", "2"}, {"300", "300"}, {"2147483647", "2147483647"},
      {"2147483648", "2147483647"}, {"18446744073709551615", "2147483647"},
  };
  for (const auto& [limit, interval] : cases) {
    setenv("PENLORE_GIT_TIMEOUT_SECS", limit, 1);
    EXPECT_EQ(ssh_options(), std::string("-o BatchMode=yes -o StrictHostKeyChecking=accept-new -o ConnectTimeout=10 "
                                         "-o ServerAliveInterval=") +
                                 interval + " -o ServerAliveCountMax=2")
        << limit;
  }
  unsetenv("PENLORE_GIT_TIMEOUT_SECS");
  EXPECT_EQ(ssh_options(), kOptions);
}

TEST(GitSshCommand, BatchModeWithOrWithoutAKey) {
  EXPECT_EQ(git_ssh_command(std::nullopt), "ssh " + kOptions);
  EXPECT_EQ(git_ssh_command("/home/dev/.ssh/id_ed25519"),
            "ssh -i '/home/dev/.ssh/id_ed25519' -o IdentitiesOnly=yes " + kOptions);
  EXPECT_EQ(git_ssh_command("/k/it's \"x\""),
            "ssh -i '/k/it'\\''s \"x\"' -o IdentitiesOnly=yes " + kOptions);
}

TEST(GitSshCommand, ShellReadsTheKeyPathAsOneLiteralWord) {
  TempHome home;
  auto marker = home.path() / "ran";
  const std::string key = "/k/a'b $(touch " + marker.string() + ") `touch " + marker.string() +
                          "` \"q\" \\ end";
  // git runs the command through /bin/sh; put printf where ssh stands.
  std::string command = git_ssh_command(key);
  command.replace(0, 3, "printf '%s\\n'");
  auto words = testing::shell_output("/bin/sh -c " + testing::sh_quote(command));
  EXPECT_EQ(words.substr(0, words.find("\n-o\nIdentitiesOnly")), "-i\n" + key);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(GitCommand, EnvironmentSwitchesOffPromptsAndUsesTheConfiguredKey) {
  TempHome home;
  auto repo = home.data_dir();
  std::filesystem::create_directories(repo);
  auto env_of = [&] {
    ProcessSpec spec = git_command(repo, {"status", "--short"});
    EXPECT_EQ(spec.program, "git");
    EXPECT_EQ(spec.args, (std::vector<std::string>{"status", "--short"}));
    EXPECT_EQ(spec.cwd, repo);
    std::map<std::string, std::string> env(spec.env.begin(), spec.env.end());
    EXPECT_EQ(env["GIT_TERMINAL_PROMPT"], "0");
    EXPECT_EQ(env["GCM_INTERACTIVE"], "Never");
    EXPECT_TRUE(env.count("GIT_ASKPASS") == 1 && env["GIT_ASKPASS"].empty());
    return env["GIT_SSH_COMMAND"];
  };
  EXPECT_EQ(env_of(), "ssh " + kOptions);
  testing::write_repo_config(repo, "branch = \"main\"\nssh_key_path = \"\"\n");
  EXPECT_EQ(env_of(), "ssh " + kOptions);
  testing::write_repo_config(repo, "branch = \"main\"\nssh_key_path = \"/keys/id\"\n");
  EXPECT_EQ(env_of(), "ssh -i '/keys/id' -o IdentitiesOnly=yes " + kOptions);

  // The child really gets them.
  testing::install_fake_git(home.path(),
                            "printf '%s|%s|%s|%s|%s' \"$GIT_TERMINAL_PROMPT\" \"$GCM_INTERACTIVE\" "
                            "\"$GIT_SSH_COMMAND\" \"$(pwd)\" \"$*\"");
  auto out = run_git_checked(repo, {"push", "a b"});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, "0|Never|ssh -i '/keys/id' -o IdentitiesOnly=yes " + kOptions + "|" +
                      repo.string() + "|push a b");
}

TEST(RunGit, CredentialsAreNeverAskedForThroughAnAskpassProgram) {
  TempHome home;
  testing::LoopbackHttpServer server(
      {{"/r.git/info/refs?service=git-upload-pack",
        testing::http_response(401, "Unauthorized",
                               "WWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n",
                               "")}});
  // A desktop session's askpass program would open a dialog and wait.
  auto marker = home.path() / "asked";
  auto askpass = home.path() / "askpass.sh";
  testing::write_file(askpass, "#!/bin/sh\ntouch " + testing::sh_quote(marker.string()) +
                                   "\necho secret\n");
  std::filesystem::permissions(askpass, std::filesystem::perms::owner_all);
  setenv("SSH_ASKPASS", askpass.c_str(), 1);
  setenv("GIT_ASKPASS", askpass.c_str(), 1);
  setenv("PENLORE_GIT_TIMEOUT_SECS", "20", 1);

  auto output = run_git_output(
      home.path(), {"ls-remote", "http://127.0.0.1:" + std::to_string(server.port()) + "/r.git"});
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_FALSE(output->success);
  EXPECT_NE(output->stderr_text.find("terminal prompts disabled"), std::string::npos)
      << output->stderr_text;
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunGit, FailedCommandsAndDecoding) {
  TempHome home;
  testing::install_fake_git(home.path(),
                            "case \"$1\" in\n"
                            "  stdout-only) printf '  only stdout \\n'; exit 1 ;;\n"
                            "  stderr) printf 'out'; printf '\\n fatal: bad \\n' >&2; exit 128 ;;\n"
                            "  bytes) printf 'a\\377b\\342\\202'; exit 0 ;;\n"
                            "  killed) printf 'half\\n' >&2; kill -TERM $$ ;;\n"
                            "esac");
  auto checked = run_git_checked(home.path(), {"stdout-only"});
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "git command failed");
  auto output = run_git_output(home.path(), {"stdout-only"});
  ASSERT_TRUE(output.ok());
  EXPECT_FALSE(output->success);
  EXPECT_EQ(output->stdout_text, "only stdout");
  EXPECT_EQ(output->stderr_text, "");

  checked = run_git_checked(home.path(), {"stderr"});
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "fatal: bad");
  auto raw = run_git(home.path(), {"stderr"});
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw->exit_code, 128u);
  EXPECT_EQ(raw->stderr_bytes, "\n fatal: bad \n");

  // A signal, not git, ended the run: the error says so first.
  checked = run_git_checked(home.path(), {"killed"});
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), "git killed was ended by signal SIGTERM before it finished\nhalf");
  raw = run_git(home.path(), {"killed"});
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw->signal, SIGTERM);
  EXPECT_EQ(raw->exit_code, 128u + SIGTERM);

  output = run_git_output(home.path(), {"bytes"});
  ASSERT_TRUE(output.ok());
  EXPECT_TRUE(output->success);
  EXPECT_EQ(output->stdout_text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(RunGit, RealGitOutsideARepository) {
  TempHome home;
  auto checked = run_git_checked(home.path(), {"rev-parse", "--git-dir"});
  ASSERT_FALSE(checked.ok());
  EXPECT_NE(checked.error().find("not a git repository"), std::string::npos) << checked.error();
  EXPECT_TRUE(run_git_checked(home.path(), {"--version"}).ok());
}

TEST(RunGit, HangingGitIsKilledAtTheLimitLeavingNoProcess) {
  TempHome home;
  auto pid_file = home.path() / "pids";
  testing::install_fake_git(home.path(), "sleep 30 & echo $$ $! > " +
                                             testing::sh_quote(pid_file) + "; wait");
  setenv("PENLORE_GIT_TIMEOUT_SECS", "1", 1);
  auto run = run_git(home.path(), {"fetch", "https://user:secret@example.com/r.git", "main"});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(),
            "git command timed out after 1s without progress: git fetch "
            "https://***:***@example.com/r.git main");
  std::ifstream pids(pid_file);
  pid_t git_pid = 0, sleep_pid = 0;
  pids >> git_pid >> sleep_pid;
  ASSERT_GT(sleep_pid, 0);
  EXPECT_TRUE(testing::process_becomes_gone(git_pid));
  EXPECT_TRUE(testing::process_becomes_gone(sleep_pid));
}

TEST(RunGit, MissingGitIsTheSystemError) {
  TempHome home;
  setenv("PATH", (home.path() / "empty").c_str(), 1);
  auto run = run_git(home.path(), {"status"});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "No such file or directory");
  run_git_ignore(home.path(), {"status"});  // swallowed
}

struct ConfigCase {
  std::string text;
  std::optional<std::string> remote;
  bool has_remote;
};

TEST(ReadGitConfigValue, OnlyStringsOfTheGitTableCount) {
  TempHome home;
  auto repo = home.data_dir();
  EXPECT_FALSE(has_remote(repo));  // no file
  const ConfigCase cases[] = {
      {"[git]\nremote = \"git@h:a/b.git\"\nbranch = \"main\"\n", "git@h:a/b.git", true},
      {"[git]\nremote = \"\"\n", "", false},
      {"[git]\nremote = \" \"\n", " ", true},
      {"[git]\nremote = 5\n", std::nullopt, false},
      {"git = \"remote\"\n", std::nullopt, false},
      {"remote = \"x\"\n", std::nullopt, false},
      {"[git\nremote = \"x\"\n", std::nullopt, false},
      {"\xEF\xBB\xBF[git]\nremote = \"bom\"\n", "bom", true},
      {"git = { remote = \"inline\" }\n", "inline", true},
  };
  for (const auto& c : cases) {
    testing::write_file(repo / ".metadata" / "config.toml", c.text);
    EXPECT_EQ(read_git_config_value(repo, "remote"), c.remote) << c.text;
    EXPECT_EQ(has_remote(repo), c.has_remote) << c.text;
  }
  testing::write_file(repo / ".metadata" / "config.toml", "[git]\nremote = \"\xff\"\n");
  EXPECT_FALSE(read_git_config_value(repo, "remote").has_value());
}

TEST(ConfiguredBranch, DefaultsToMainAndRefusesNamesGitWouldReadAsOptions) {
  TempHome home;
  auto repo = home.data_dir();
  auto branch = configured_branch(repo);
  ASSERT_TRUE(branch.ok());
  EXPECT_EQ(*branch, "main");
  for (const char* good : {"dev", "feature/x", "v1.2"}) {
    testing::write_repo_config(repo, std::string("branch = \"") + good + "\"\n");
    branch = configured_branch(repo);
    ASSERT_TRUE(branch.ok()) << good;
    EXPECT_EQ(*branch, good);
  }
  for (const char* bad : {"", "-x", "--upload-pack=touch x", "a..b", "a b", "HEAD", "x.lock",
                          "a~1", "a:b"}) {
    testing::write_repo_config(repo, std::string("branch = \"") + bad + "\"\n");
    branch = configured_branch(repo);
    ASSERT_FALSE(branch.ok()) << bad;
    EXPECT_EQ(branch.error(), std::string("'") + bad + "' is not a valid branch name");
  }
}

}  // namespace
}  // namespace penlore
