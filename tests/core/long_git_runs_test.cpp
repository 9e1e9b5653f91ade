// Git runs that take longer than the time limit: a push or a sync that keeps
// working goes on to its end, one that goes silent still ends with the
// network cause, and one that a signal ends says so. Real git, a local bare
// remote whose pre-receive hook plays the slow or silent server, and a time
// limit of two seconds.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

constexpr std::string_view kNetworkMessage =
    "Network connection failed. Check the network connection or proxy settings.";

class LongGitRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
    ASSERT_TRUE(create_layout(repo).ok());
    origin = testing::make_bare_remote(home.path() / "origin.git");
    ASSERT_EQ(testing::run_shell("git -C " + sh_quote(repo) + " remote add origin " + sh_quote(origin)), 0);
    testing::write_repo_config(repo, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
    setenv("PENLORE_GIT_TIMEOUT_SECS", "2", 1);
  }
  void TearDown() override { unsetenv("PENLORE_GIT_TIMEOUT_SECS"); }

  // The remote runs `body` before it takes a push.
  void remote_hook(const std::string& body) {
    const fs::path hook = origin / "hooks" / "pre-receive";
    testing::write_file(hook, "#!/bin/sh\n" + body + "\n");
    fs::permissions(hook, fs::perms::owner_all);
  }

  void commit(const std::string& rel, const std::string& text) {
    testing::write_file(repo / rel, text);
    ASSERT_EQ(testing::run_shell("git -C " + sh_quote(repo) + " add -A && git -C " + sh_quote(repo) +
                                 " commit -qm " + sh_quote(rel)),
              0);
  }

  std::string remote_head() { return shell_output("git -C " + sh_quote(origin) + " rev-parse -q --verify main"); }
  std::string local_head() { return shell_output("git -C " + sh_quote(repo) + " rev-parse HEAD"); }

  testing::TempHome home;
  fs::path repo = home.data_dir();
  fs::path origin;
};

// Three limits of work, steady, in the ways a server shows it: progress
// lines, or CPU with no word.
TEST_F(LongGitRunTest, APushThatKeepsWorkingPastTheLimitSucceeds) {
  struct Case {
    const char* name;
    std::string hook;
  };
  const Case cases[] = {
      {"progress lines", "i=0; while [ $i -lt 60 ]; do echo \"checking $i\"; sleep 0.1; i=$((i+1)); done"},
      {"CPU without output", "timeout 6 sh -c 'while :; do :; done'; exit 0"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    remote_hook(c.hook);
    commit("notes/manual/n" + std::to_string(++n) + ".md", "note\n");
    PushOutcome outcome = push_branch(repo, "main");
    EXPECT_TRUE(outcome.pushed) << outcome.error.value_or("");
    EXPECT_EQ(remote_head(), local_head());
  }
}

// A server that says nothing and does nothing, at once or after a while of
// work, is taken for a network that went silent: the push ends, with the
// whole process group (the hook's sleep included), and the answer gives the
// network cause. Without the kill the hook would end after 30 s and the push
// succeed.
TEST_F(LongGitRunTest, ASilentRemoteStillEndsThePushWithTheNetworkCause) {
  const fs::path pid_file = home.path() / "sleep.pid";
  const std::string silent = "sleep 30 & echo $! > " + sh_quote(pid_file.string()) + "; wait";
  struct Case {
    const char* name;
    std::string hook;
  };
  const Case cases[] = {
      {"silent from the start", silent},
      {"silent after working past the limit",
       "i=0; while [ $i -lt 30 ]; do echo \"checking $i\"; sleep 0.1; i=$((i+1)); done; " + silent},
  };
  commit("notes/manual/a.md", "a\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pid_file);
    remote_hook(c.hook);
    PushOutcome outcome = push_branch(repo, "main");
    EXPECT_FALSE(outcome.pushed);
    const std::string error = outcome.error.value_or("");
    EXPECT_EQ(error.rfind(kNetworkMessage, 0), 0u) << error;
    EXPECT_NE(error.find("git command timed out after 2s without progress: git push"),
              std::string::npos)
        << error;
    const std::string sleep_pid = fs::exists(pid_file) ? testing::read_file(pid_file) : "";
    ASSERT_FALSE(sleep_pid.empty()) << "the hook never went silent";
    EXPECT_TRUE(testing::process_becomes_gone(std::stoi(sleep_pid)));
    EXPECT_EQ(remote_head(), "");
  }
}

// A push that something outside kills half-way (here the server's hook
// kills every process of the push) says so, not "push failed".
TEST_F(LongGitRunTest, AKilledPushNamesTheKill) {
  remote_hook("kill -KILL 0");
  commit("notes/manual/a.md", "a\n");
  PushOutcome outcome = push_branch(repo, "main");
  EXPECT_FALSE(outcome.pushed);
  EXPECT_EQ(outcome.error.value_or("").rfind("git push was ended by signal SIGKILL before it finished", 0), 0u)
      << outcome.error.value_or("");
}

// One sync, several network steps, each working for longer than the limit:
// none is cut short by a time counted from the sync's start.
TEST_F(LongGitRunTest, ASyncWhoseStepsEachWorkPastTheLimitPushes) {
  const std::string real_git = shell_output("command -v git");
  const std::string progress =
      "i=0; while [ $i -lt 30 ]; do echo \"receiving $i\" >&2; sleep 0.1; i=$((i+1)); done";
  testing::install_fake_git(home.path(), "case \"$1\" in fetch) " + progress + " ;; esac\nexec " +
                                             real_git + " \"$@\"");
  remote_hook(progress);
  testing::write_file(repo / "notes/manual/a.md", "a\n");
  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync(repo, "a");
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->committed);
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("") << "\n" << lines;
  EXPECT_EQ(remote_head(), local_head());
}

}  // namespace
}  // namespace penlore
