/*
 * Runs real syncs with git's ssh replaced by a shell script, and checks how many connections they
 * use and what is left behind. The fixture puts the script first on PATH, points the runtime
 * folder at a private temporary one and gives the repository an ssh remote that is really a local
 * bare one. Each sync then appends its ssh arguments to a log, which the tests read back and
 * compare. A last test calls the control folder functions directly. PATH and the other variables
 * belong to the whole process, so they must be put back afterwards.
 */
#include "sync/git/ssh_sharing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;

// An `ssh` first on PATH that writes its arguments, one line per run, and
// runs the remote command here, as git's own tests do. A ControlPath run
// binds the master's socket the way OpenSSH would.
class FakeSshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    const fs::path bin = home.path() / "fake-ssh-bin";
    // The first loop picks out the ControlPath value, and -O answers success at once, before any
    // socket or remote command. A space follows each logged argument, which the tests rely on to
    // find where a value ends. The last loop leaves `last` holding the final argument, the remote
    // command.
    testing::write_file(bin / "ssh", "#!/bin/sh\n"
                                     "printf '%s ' \"$@\" >>" + sh_quote(log.string()) + "\n"
                                     "echo >>" + sh_quote(log.string()) + "\n"
                                     "path=''\n"
                                     "for a in \"$@\"; do case \"$a\" in\n"
                                     "  ControlPath=*) path=${a#ControlPath=} ;;\n"
                                     "  -O) exit 0 ;;\n"
                                     "esac; done\n"
                                     "if [ -n \"$path\" ]; then\n"
                                     "  sock=$(dirname \"$path\")/master\n"
                                     "  stat -c %a \"$(dirname \"$path\")\" >>" + sh_quote(modes.string()) + "\n"
                                     "  [ -S \"$sock\" ] || perl -MSocket -e 'socket(my $s, PF_UNIX, "
                                     "SOCK_STREAM, 0); bind($s, pack_sockaddr_un($ARGV[0]))' \"$sock\"\n"
                                     "fi\n"
                                     "for last in \"$@\"; do :; done\n"
                                     "exec sh -c \"$last\"\n");
    // Without the execute bit the PATH search would pass over the script and find a real ssh.
    fs::permissions(bin / "ssh", fs::perms::owner_all);
    // Copied before setenv, which may invalidate the pointer getenv returned.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    // Short, as a real runtime folder (/run/user/<uid>) is.
    runtime = testing::make_temp_dir("pr");
    // Owner only: a runtime folder open to others is passed over for /tmp, as the last test shows.
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    origin = testing::make_bare_remote(home.path() / "origin.git");
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
    ASSERT_TRUE(create_layout(repo).ok());
    // The path's leading slash ends the host name. The host is never looked up, as the script
    // ignores it.
    const std::string url = "ssh://fakehost" + origin.string();
    ASSERT_EQ(testing::run_shell("git -C " + sh_quote(repo) + " remote add origin " + sh_quote(url)), 0);
    testing::write_repo_config(repo, "remote = \"" + url + "\"\nbranch = \"main\"\n");
  }
  // Also runs after a failed ASSERT, so GIT_SSH_COMMAND is cleared here even if a test stopped
  // before its own unsetenv.
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("GIT_SSH_COMMAND");
    std::error_code ec;
    fs::remove_all(runtime, ec);
  }

  std::vector<std::string> ssh_runs() {
    std::vector<std::string> lines;
    std::istringstream in(testing::read_file(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The message is also the note's file name, so each call in a test needs a new one to have
  // something to commit. A failed ASSERT ends only this helper, not the test.
  void sync(const std::string& message) {
    testing::write_file(repo / "notes/manual" / (message + ".md"), "# " + message + "\n");
    auto outcome = commit_and_sync(repo, message);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    ASSERT_TRUE(outcome->pushed) << outcome->push_error.value_or("");
  }

  // Declared first because the paths below are initialised from it, in order of declaration.
  testing::TempHome home;
  fs::path repo = home.data_dir();
  fs::path origin;
  fs::path runtime;
  fs::path log = home.path() / "ssh.log";
  fs::path modes = home.path() / "modes.log";
  std::string saved_path;
};

TEST_F(FakeSshTest, TheGitProcessesOfOneSyncShareOneConnectionThatEndsWithIt) {
  std::vector<std::string> folders;
  for (const char* message : {"first", "second"}) {
    // Emptied so that the last line is this sync's own exit; the modes log keeps growing over both
    // syncs.
    testing::write_file(log, "");
    sync(message);
    // Every git process of the sync (pulls, fetch, push) over one socket
    // folder, the master asked for its process before each network step
    // once it runs, then one end of the master.
    const std::vector<std::string> runs = ssh_runs();
    ASSERT_GE(runs.size(), 3u) << testing::read_file(log);
    const std::string exit_run = runs.back();
    ASSERT_NE(exit_run.find("-O exit"), std::string::npos) << exit_run;
    // The value runs from after the equals sign to the next space: "ControlPath=/r/f/master "
    // gives /r/f/master.
    const size_t at = exit_run.find("ControlPath=") + std::string("ControlPath=").size();
    const fs::path socket = exit_run.substr(at, exit_run.find(' ', at) - at);
    EXPECT_EQ(socket.filename(), "master");
    const fs::path folder = socket.parent_path();
    // Stops before the last run, the exit already examined.
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      if (runs[i].find(" -O check ") != std::string::npos) {
        EXPECT_EQ(runs[i].rfind("-o ControlPath=" + socket.string() + " ", 0), 0u) << runs[i];
        continue;
      }
      // %C is still literal here, since the script logs raw arguments; OpenSSH itself would expand
      // it to a hash of the connection.
      EXPECT_NE(runs[i].find("-o ControlMaster=auto -o ControlPath=" + (folder / "%C").string() +
                             " -o ControlPersist=60"),
                std::string::npos)
          << runs[i];
      EXPECT_NE(runs[i].find("BatchMode=yes"), std::string::npos) << runs[i];
    }
    // A folder of its own under the runtime folder, private, gone afterwards.
    EXPECT_EQ(folder.parent_path(), runtime);
    EXPECT_EQ(folder.filename().string().rfind("penlore-ssh-", 0), 0u) << folder;
    EXPECT_FALSE(fs::exists(folder)) << folder;
    folders.push_back(folder.string());
  }
  EXPECT_NE(folders[0], folders[1]);
  std::istringstream modes_in(testing::read_file(modes));
  for (std::string mode; std::getline(modes_in, mode);) EXPECT_EQ(mode, "700");
  // Outside a sync nothing is shared.
  testing::write_file(log, "");
  ASSERT_TRUE(push_branch(repo, "main").pushed);
  ASSERT_EQ(ssh_runs().size(), 1u);
  EXPECT_EQ(ssh_runs()[0].find("ControlPath"), std::string::npos) << ssh_runs()[0];
}

TEST_F(FakeSshTest, TheUsersOwnSshCommandRunsAsTheyWroteIt) {
  setenv("GIT_SSH_COMMAND", "ssh -o User=mine", 1);
  sync("own-env");
  for (const std::string& run : ssh_runs()) {
    EXPECT_EQ(run.rfind("-o User=mine ", 0), 0u) << run;
    EXPECT_EQ(run.find("Control"), std::string::npos) << run;
    EXPECT_EQ(run.find("BatchMode"), std::string::npos) << run;
  }
  // Git prefers this variable to core.sshCommand, so the configured command would not run while it
  // is set.
  unsetenv("GIT_SSH_COMMAND");
  testing::write_file(log, "");
  ASSERT_EQ(testing::run_shell("git -C " + sh_quote(repo) +
                               " config core.sshCommand 'ssh -o User=config'"),
            0);
  sync("own-config");
  ASSERT_FALSE(ssh_runs().empty());
  for (const std::string& run : ssh_runs()) {
    EXPECT_EQ(run.rfind("-o User=config ", 0), 0u) << run;
    EXPECT_EQ(run.find("Control"), std::string::npos) << run;
  }
  // Neither sync left a control folder behind.
  EXPECT_TRUE(fs::is_empty(runtime));
}

TEST(SshControlFolder, PrivateAndShortOrNone) {
  testing::TempHome home;
  const fs::path runtime = testing::make_temp_dir("pr");
  fs::permissions(runtime, fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto folder = make_ssh_control_folder();
  ASSERT_TRUE(folder.has_value());
  struct stat info;
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Allows a folder of at most 59 characters (59 + 1 + 40 = 100), within the 108 bytes Linux gives
  // a socket address.
  EXPECT_LE(folder->string().size() + 1 + 40, 100u);
  end_ssh_sharing(*folder);
  EXPECT_FALSE(fs::exists(*folder));
  // A runtime folder others may enter, or one too deep for a socket path:
  // the temporary folder instead.
  fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_exec);
  folder = make_ssh_control_folder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->parent_path(), "/tmp");
  end_ssh_sharing(*folder);
  // The slash and 80 letters add 81 characters; "/penlore-ssh-" adds 13 and the 41 counted above
  // make 135, past the limit of 100 however short the runtime path is.
  const fs::path deep = runtime / std::string(80, 'd');
  fs::create_directories(deep);
  // Both folders are made private again, so that only the length can rule this one out.
  fs::permissions(runtime, fs::perms::owner_all);
  fs::permissions(deep, fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  folder = make_ssh_control_folder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->parent_path(), "/tmp");
  end_ssh_sharing(*folder);
  unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(runtime);
}

}  // namespace
}  // namespace penlore
