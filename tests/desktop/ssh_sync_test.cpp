// A sync against a real OpenSSH server on 127.0.0.1: the server's own log
// counts the connections that the git processes of one sync open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/sync/manual_sync.h"
#include "git_fixtures.h"
#include "private_sshd.h"
#include "storage/files/files.h"
#include "sync/git/git_runner.h"
#include "sync/git/ssh_sharing.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

class SshSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PrivateSshd::find_sshd()) {
      GTEST_SKIP() << "sshd is not installed (Debian's openssh-server, which scripts/install-deps.sh "
                      "installs): the syncs over a real SSH server are not run";
    }
    testing::write_git_identity(home.path());
    sshd = std::make_unique<testing::PrivateSshd>();
    // Short and private, as a real runtime folder (/run/user/<uid>) is.
    runtime = testing::make_temp_dir("pr");
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    sshd->set_up_data_dir(root, home.path() / "origin.git");
    ASSERT_TRUE(create_layout(root).ok());
    ASSERT_EQ(sync(), "Synced to Git");
    ASSERT_TRUE(sshd->wait_until_all_closed());
  }

  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("GIT_SSH_COMMAND");
    std::error_code ec;
    if (!runtime.empty()) fs::remove_all(runtime, ec);
  }

  std::string sync() {
    auto answer = sync_to_git(root);
    return answer ? *answer : "error: " + answer.error();
  }

  // The ssh runs since `before` runs had been logged.
  std::vector<std::string> runs_since(size_t before) const {
    std::vector<std::string> runs = sshd->ssh_runs();
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(before));
    return runs;
  }

  testing::TempHome home;
  fs::path root = home.data_dir();
  fs::path runtime;
  std::unique_ptr<testing::PrivateSshd> sshd;
};

TEST_F(SshSyncTest, OneSyncOpensOneConnectionAndEndsItWithItsSocketFolder) {
  // The sync button with nothing to do (one fetch for both pulls, the
  // commit, the push: the remote has it all, so nothing is told as pushed),
  // then with a new note to commit.
  const struct {
    const char* note;
    const char* answer;
  } cases[] = {{nullptr, "No changes"}, {"b", "Synced to Git"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    if (c.note) testing::write_file(root / "notes/manual" / (std::string(c.note) + ".md"), "# B\n");
    const size_t connections = sshd->connections();
    const size_t runs = sshd->ssh_runs().size();
    ASSERT_EQ(sync(), c.answer);
    EXPECT_EQ(sshd->connections() - connections, 1u) << testing::read_file(sshd->log());
    // The fetch and the push over the one connection, then the end of its
    // master, all through a socket folder of this sync under the runtime
    // folder, which is gone now.
    const std::vector<std::string> sync_runs = runs_since(runs);
    ASSERT_GE(sync_runs.size(), 3u);
    EXPECT_NE(sync_runs.back().find("-O exit"), std::string::npos) << sync_runs.back();
    for (const std::string& run : sync_runs) {
      EXPECT_NE(run.find("ControlPath=" + (runtime / "penlore-ssh-").string()), std::string::npos) << run;
    }
    EXPECT_TRUE(fs::is_empty(runtime));
    // The master is ended with the sync, not left to idle out: its
    // connection closes well before the idle time would end it.
    EXPECT_TRUE(sshd->wait_until_all_closed(std::chrono::seconds(kSshMasterIdleSecs / 2)))
        << testing::read_file(sshd->log());
  }
}

TEST_F(SshSyncTest, AServerThatFallsSilentOrDropsMidSyncEndsItAsANetworkFailureWithoutAPush) {
  // As a network that goes silent or breaks once the transfer has begun:
  // the server's side of the connection is stopped, or killed, as soon as
  // git asks it for the remote's history. A silent server is ended by the
  // git runs' idle limit (ssh's keep-alive would wait three of them); a
  // dropped connection leaves the shared connection's clients nothing but
  // git's own words, and ends the fetch at once, however long the limit.
  struct Case {
    const char* name;
    const char* signal;
    const char* limit;
    bool git_words_only;
  };
  const Case cases[] = {{"falls silent", "STOP", "3", false}, {"drops the connection", "KILL", "300", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path stopped = home.path() / (std::string("stopped-") + c.signal);
    const fs::path freeze = home.path() / (std::string("freeze-upload-pack-") + c.signal);
    testing::write_file(freeze, "#!/bin/sh\npid=$$\necho $$ >> " + testing::sh_quote(stopped.string()) +
                                    "\nwhile [ \"$pid\" -gt 1 ]; do\n"
                                    "  pid=$(sed 's/.*) [A-Za-z] \\([0-9]*\\).*/\\1/' /proc/$pid/stat)\n"
                                    "  case $(cat /proc/$pid/comm) in sshd*)\n"
                                    "    echo $pid >> " + testing::sh_quote(stopped.string()) + "; kill -" +
                                    c.signal + " $pid; exec sleep 600 ;; esac\ndone\n");
    fs::permissions(freeze, fs::perms::owner_all);
    testing::run_shell("git -C " + testing::sh_quote(root.string()) + " config remote.origin.uploadpack " +
                       testing::sh_quote(freeze.string()));
    setenv("PENLORE_GIT_TIMEOUT_SECS", c.limit, 1);
    testing::write_file(root / "notes/manual" / ("c" + std::to_string(++n) + ".md"), "# C\n");
    const size_t runs = sshd->ssh_runs().size();

    ::testing::internal::CaptureStderr();
    const std::string answer = sync();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    unsetenv("PENLORE_GIT_TIMEOUT_SECS");
    for (const std::string& pid : [&] {
           std::vector<std::string> pids;
           std::istringstream in(testing::read_file(stopped));
           for (std::string pid; std::getline(in, pid);) pids.push_back(pid);
           return pids;
         }()) {
      testing::run_shell("kill -KILL " + pid + " 2>/dev/null");
    }

    EXPECT_EQ(answer.rfind("error: Network connection failed.", 0), 0u) << answer << "\n" << lines;
    if (c.git_words_only) {
      EXPECT_EQ(answer.find("timed out after"), std::string::npos) << answer;
    }
    EXPECT_NE(lines.find("[penlore] Pull skipped: network unreachable"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Merge had conflicts"), std::string::npos) << lines;
    // One fetch went out; no push and no second fetch waited for the server.
    for (const std::string& run : runs_since(runs)) {
      EXPECT_EQ(run.find("git-receive-pack"), std::string::npos) << run;
    }
    EXPECT_EQ(testing::read_file(stopped).empty(), false);
    // The change is kept in a local commit for the next sync.
    EXPECT_EQ(testing::shell_output("git -C " + testing::sh_quote(root.string()) + " status --porcelain"), "");
  }
}

TEST_F(SshSyncTest, TheUsersOwnSshCommandRunsAsWrittenWithAConnectionPerRun) {
  setenv("GIT_SSH_COMMAND", git_ssh_command(sshd->client_key().string()).c_str(), 1);
  const size_t connections = sshd->connections();
  const size_t runs = sshd->ssh_runs().size();
  ASSERT_EQ(sync(), "No changes");
  // One fetch for both pulls, and the push.
  const std::vector<std::string> sync_runs = runs_since(runs);
  ASSERT_EQ(sync_runs.size(), 2u);
  EXPECT_EQ(sshd->connections() - connections, sync_runs.size()) << testing::read_file(sshd->log());
  for (const std::string& run : sync_runs) {
    EXPECT_EQ(run.rfind("-i " + sshd->client_key().string() + " -o IdentitiesOnly=yes -o BatchMode=yes", 0), 0u)
        << run;
    EXPECT_EQ(run.find("Control"), std::string::npos) << run;
  }
  EXPECT_TRUE(fs::is_empty(runtime));
}

}  // namespace
}  // namespace penlore
