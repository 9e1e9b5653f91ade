// Sync benchmark over SSH: a private sshd on 127.0.0.1 (started and stopped
// here), a bare repository behind it as the remote, and a data directory
// under a temporary HOME that is in step with it. Reports the median wall
// time, and the SSH connections sshd accepted per run, of
//   - `git pull && git push` in the data directory, with the SSH options
//     Penlore gives git (the yardstick);
//   - `sync_to_git` (the sync button) with nothing to do, its git processes
//     sharing one SSH connection;
//   - the same with an SSH command of the user's own that equals Penlore's
//     without the sharing: what every sync cost before.
// The three alternate run by run, so that a busy machine weighs on each.
//
//   sync_bench [--runs 15] [--keep]
//
// Every ssh runs through a wrapper first on PATH that gives it a private
// known_hosts file and configuration (-F), so that nothing of the user's
// ~/.ssh is read or written; it costs each ssh the same few milliseconds in
// every column. sshd is stopped at the end, also on failure. See
// bench/README.md for the figures.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/manual_sync.h"
#include "sync/git_runner.h"

namespace fs = std::filesystem;
using namespace penlore;

namespace {

fs::path g_work;
pid_t g_sshd = 0;

void stop_sshd() {
  if (g_sshd > 0) ::kill(g_sshd, SIGTERM);
  g_sshd = 0;
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    stop_sshd();
    bench::fail("failed: " + command);
  }
}

// A port nobody listens on now.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    bench::fail("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Connections sshd has accepted so far.
size_t accepted(const fs::path& log) {
  const std::string text = read_text(log);
  size_t count = 0;
  for (size_t at = text.find("Accepted publickey"); at != std::string::npos;
       at = text.find("Accepted publickey", at + 1)) {
    ++count;
  }
  return count;
}

struct Series {
  const char* name;
  std::vector<double> ms;
  size_t connections = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--keep")) keep = true;
  }
  // A short path: the shared connection's socket lies below it when the
  // machine has no runtime folder.
  g_work = bench::make_temp_dir("psb");
  std::atexit(stop_sshd);
  const fs::path home = g_work / "home";
  setenv("HOME", home.c_str(), 1);
  setenv("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  unsetenv("GIT_SSH_COMMAND");
  write_text(home / ".gitconfig",
             "[user]\n\tname = Bench\n\temail = bench@example.invalid\n"
             "[init]\n\tdefaultBranch = main\n");

  // sshd with a host key, the client's key authorised, the log verbose
  // enough to name every accepted connection.
  const fs::path keys = g_work / "keys";
  fs::create_directories(keys);
  shell("ssh-keygen -q -t ed25519 -N '' -C host -f '" + (keys / "host").string() + "'");
  shell("ssh-keygen -q -t ed25519 -N '' -C client -f '" + (keys / "client").string() + "'");
  fs::copy_file(keys / "client.pub", g_work / "authorized_keys");
  const int port = free_port();
  const fs::path sshd_log = g_work / "sshd.log";
  write_text(g_work / "sshd_config",
             "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " +
                 (keys / "host").string() + "\nPidFile " + (g_work / "sshd.pid").string() +
                 "\nAuthorizedKeysFile " + (g_work / "authorized_keys").string() +
                 "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                 "StrictModes no\nLogLevel VERBOSE\nMaxSessions 20\nMaxStartups 50\n");
  (void)std::system("mkdir -p /run/sshd 2>/dev/null");
  shell("/usr/sbin/sshd -f '" + (g_work / "sshd_config").string() + "' -E '" + sshd_log.string() +
        "'");
  for (int i = 0; i < 100 && g_sshd == 0; ++i) {
    const std::string pid = read_text(g_work / "sshd.pid");
    if (!pid.empty()) g_sshd = std::atoi(pid.c_str());
    else usleep(50 * 1000);
  }
  if (g_sshd == 0) bench::fail("sshd did not start; see " + sshd_log.string());

  // Every ssh with a private known_hosts file and configuration.
  const fs::path bin = g_work / "bin";
  write_text(bin / "ssh", "#!/bin/sh\nexec /usr/bin/ssh -F /dev/null -o UserKnownHostsFile=" +
                              (g_work / "known_hosts").string() + " \"$@\"\n");
  chmod((bin / "ssh").c_str(), 0755);
  setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);

  // The remote with one note, and the data directory in step with it.
  const fs::path origin = g_work / "origin.git";
  const fs::path root = home / ".penlore";
  const std::string key = (keys / "client").string();
  const std::string url = "ssh://root@127.0.0.1:" + std::to_string(port) + origin.string();
  shell("git init -q --bare -b main '" + origin.string() + "'");
  shell("git init -q -b main '" + root.string() + "'");
  write_text(root / "notes/manual/a.md", "# A\n\ntext\n");
  write_text(root / ".metadata/config.toml",
             "lang = \"en\"\n\n[git]\nremote = \"" + url + "\"\nbranch = \"main\"\nssh_key_path = \"" +
                 key + "\"\n");
  shell("git -C '" + root.string() + "' remote add origin '" + url + "'");
  if (!sync_to_git(root).ok()) bench::fail("the first sync failed");
  if (!sync_to_git(root).ok()) bench::fail("the second sync failed");

  const std::string own_ssh = git_ssh_command(key);
  const std::string git_pull_push = "cd '" + root.string() + "' && GIT_SSH_COMMAND=\"" + own_ssh +
                                    "\" git pull -q origin main && GIT_SSH_COMMAND=\"" + own_ssh +
                                    "\" git push -q origin HEAD:main 2>/dev/null";
  Series plain{"git pull && git push", {}};
  Series shared{"sync_to_git, one shared connection", {}};
  Series unshared{"sync_to_git, a connection per git process", {}};
  // sshd writes its line a moment after it accepted: each count waits.
  auto settled_count = [&] {
    usleep(100 * 1000);
    return accepted(sshd_log);
  };
  for (int i = 0; i < runs; ++i) {
    size_t before = settled_count();
    plain.ms.push_back(bench::timed([&] { shell(git_pull_push); }));
    plain.connections += settled_count() - before;

    before = settled_count();
    shared.ms.push_back(bench::timed([&] {
      auto answer = sync_to_git(root);
      if (!answer || *answer != "Pushed") bench::fail("sync: " + (answer ? *answer : answer.error()));
    }));
    shared.connections += settled_count() - before;

    before = settled_count();
    setenv("GIT_SSH_COMMAND", own_ssh.c_str(), 1);
    unshared.ms.push_back(bench::timed([&] {
      auto answer = sync_to_git(root);
      if (!answer || *answer != "Pushed") bench::fail("sync: " + (answer ? *answer : answer.error()));
    }));
    unsetenv("GIT_SSH_COMMAND");
    unshared.connections += settled_count() - before;
  }

  double load[3] = {0, 0, 0};
  (void)getloadavg(load, 3);
  std::printf("%d runs each, load average %.2f %.2f %.2f\n", runs, load[0], load[1], load[2]);
  const double yardstick = bench::median(plain.ms);
  for (const Series* series : {&plain, &shared, &unshared}) {
    std::printf("%-45s median %7.1f ms  (%.2fx)  %.1f SSH connections per run\n", series->name,
                bench::median(series->ms), bench::median(series->ms) / yardstick,
                static_cast<double>(series->connections) / runs);
  }
  std::fflush(stdout);
  stop_sshd();
  // sshd removes its pid file as it goes.
  usleep(200 * 1000);
  std::error_code ec;
  if (!keep) fs::remove_all(g_work, ec);
  return 0;
}
