// Sync benchmark over SSH: a private sshd on 127.0.0.1 (started and stopped
// here), a bare repository behind it as the remote, and a data directory
// under a temporary HOME that is in step with it. Reports the median wall
// time, the median processor time of the process and the children it waited
// for (ssh's shared connection runs on its own, uncounted, as sshd does),
// and the SSH connections sshd took per run, of
//   - `git pull && git push` in the data directory, with the SSH options
//     Penlore gives git (the yardstick);
//   - `sync_to_git` (the sync button) with nothing to do, its git processes
//     sharing one SSH connection;
//   - the same with an SSH command of the user's own that equals Penlore's
//     without the sharing: what every sync cost before.
// The three alternate run by run, so that a busy machine weighs on each.
//
//   sync_bench [--runs 15] [--notes 0] [--keep]
//
// --notes N puts N notes of a few lines into the data directory (in folders
// of 500) before the first sync, for the figure at the size users keep.
//
// The server and the `ssh` wrapper first on PATH are the tests' (private_sshd.h):
// nothing of the user's ~/.ssh is read or written, and the wrapper costs each
// ssh the same few milliseconds in every column. sshd is stopped at the end,
// also on failure; --keep keeps the data directory and the remote. See
// bench/README.md for the figures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/sync/manual_sync.h"
#include "private_sshd.h"
#include "sync/git/git_runner.h"
#include "temp_home.h"

namespace fs = std::filesystem;
using namespace penlore;

namespace {

struct Series {
  const char* name = "";
  std::vector<double> ms{}, cpu_ms{};
  size_t connections = 0;

  void add(const std::function<void()>& fn) {
    const double cpu_before = bench::cpu_with_children_ms();
    ms.push_back(bench::timed(fn));
    cpu_ms.push_back(bench::cpu_with_children_ms() - cpu_before);
  }
};

// Static, so that the exit of bench::fail stops sshd too.
std::unique_ptr<testing::PrivateSshd> g_sshd;

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) bench::fail("failed: " + command);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  int notes = 0;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--notes") && i + 1 < argc) notes = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--keep")) keep = true;
  }
  const fs::path work = bench::make_temp_dir("psb");
  const fs::path home = work / "home";
  setenv("HOME", home.c_str(), 1);
  setenv("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  unsetenv("GIT_SSH_COMMAND");
  testing::write_file(home / ".gitconfig",
                      "[user]\n\tname = Bench\n\temail = bench@example.invalid\n"
                      "[init]\n\tdefaultBranch = main\n");

  const fs::path root = home / ".penlore";
  try {
    g_sshd = std::make_unique<testing::PrivateSshd>();
    g_sshd->set_up_data_dir(root, work / "origin.git");
  } catch (const std::exception& e) {
    bench::fail(e.what());
  }
  const testing::PrivateSshd& sshd = *g_sshd;
  for (int n = 0; n < notes; ++n) {
    testing::write_file(root / "notes/manual" / ("set-" + std::to_string(n / 500)) /
                            ("note-" + std::to_string(n) + ".md"),
                        "# Note " + std::to_string(n) + "\n\nA line of text about topic " +
                            std::to_string(n % 97) + ".\n");
  }
  if (!sync_to_git(root).ok()) bench::fail("the first sync failed");
  if (!sync_to_git(root).ok()) bench::fail("the second sync failed");
  const std::string own_ssh = git_ssh_command(sshd.client_key().string());
  const std::string git_pull_push = "cd '" + root.string() + "' && GIT_SSH_COMMAND=\"" + own_ssh +
                                    "\" git pull -q origin main && GIT_SSH_COMMAND=\"" + own_ssh +
                                    "\" git push -q origin HEAD:main 2>/dev/null";
  Series plain{"git pull && git push"};
  Series shared{"sync_to_git, one shared connection"};
  Series unshared{"sync_to_git, a connection per git process"};
  for (int i = 0; i < runs; ++i) {
    size_t before = sshd.connections();
    plain.add([&] { shell(git_pull_push); });
    plain.connections += sshd.connections() - before;

    before = sshd.connections();
    shared.add([&] {
      auto answer = sync_to_git(root);
      if (!answer || *answer != "No changes") bench::fail("sync: " + (answer ? *answer : answer.error()));
    });
    shared.connections += sshd.connections() - before;

    before = sshd.connections();
    setenv("GIT_SSH_COMMAND", own_ssh.c_str(), 1);
    unshared.add([&] {
      auto answer = sync_to_git(root);
      if (!answer || *answer != "No changes") bench::fail("sync: " + (answer ? *answer : answer.error()));
    });
    unsetenv("GIT_SSH_COMMAND");
    unshared.connections += sshd.connections() - before;
  }

  double load[3] = {0, 0, 0};
  (void)getloadavg(load, 3);
  std::printf("%d runs each, load average %.2f %.2f %.2f\n", runs, load[0], load[1], load[2]);
  const double yardstick = bench::median(plain.ms), cpu_yardstick = bench::median(plain.cpu_ms);
  for (const Series* series : {&plain, &shared, &unshared}) {
    std::printf("%-45s median %7.1f ms  (%.2fx)  CPU %6.1f ms  (%.2fx)  %.1f SSH connections per run\n",
                series->name, bench::median(series->ms), bench::median(series->ms) / yardstick,
                bench::median(series->cpu_ms), bench::median(series->cpu_ms) / cpu_yardstick,
                static_cast<double>(series->connections) / runs);
  }
  std::fflush(stdout);
  g_sshd.reset();
  std::error_code ec;
  if (!keep) fs::remove_all(work, ec);
  return 0;
}
