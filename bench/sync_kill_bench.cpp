// A sync with conflicts cut off at random moments (the test beside it,
// tests/core/sync_kill_test.cpp, cuts it off at every step instead). The
// world of tests/support/conflict_world.h is made once; each point copies
// it, runs B's sync in a child process and, after a random delay within the
// time an uncut sync takes, either kills that process (its git child, if
// any, goes on, as when the application is killed) or kills the git child
// that runs then (the sync goes on). Once no git runs there any more, B and
// then A sync, and what was lost is counted: typed lines in no file of a
// machine or the remote, conflict markers committed, copies no sync named,
// half-done moves, machines apart. Then the same sync is killed once before
// each file its move of the working tree writes or removes, every one.
//
//   sync_kill_bench [--points 120] [--seed 1]
//
// The figures go in bench/README.md.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "conflict_world.h"
#include "sync/git/stale_locks.h"
#include "sync/working_tree/working_tree_move.h"

namespace fs = std::filesystem;
using namespace penlore;

namespace {

// The ids of the processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::string stat = testing::read_file(fs::path("/proc") / entry->d_name / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // "<pid> (<name>) <state> <ppid> …"
    if (std::atoi(stat.c_str() + close + 4) == parent) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// The move's writes in a syncing child, and the one it dies before (0: none).
int g_writes = 0;
int g_die_at_write = 0;
const char* g_writes_file = nullptr;
void count_write() {
  ++g_writes;
  if (g_writes == g_die_at_write) ::kill(::getpid(), SIGKILL);
  (void)write_whole_file(g_writes_file, std::to_string(g_writes), 0644, false);
}

pid_t start_sync(const fs::path& b, int die_at_write = -1) {
  const pid_t child = ::fork();
  if (child == 0) {
    static std::string writes;
    if (die_at_write >= 0) {
      writes = (b.parent_path() / "writes").string();
      g_writes_file = writes.c_str();
      g_die_at_write = die_at_write;
      set_working_tree_move_hook(count_write);
    }
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    const std::string named = testing::named_copies(commit_and_sync(b, "b-side"));
    (void)write_whole_file(testing::cut_sync_answer_file(b.parent_path()), named, 0644, false);
    ::_exit(0);
  }
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  int points = 120;
  unsigned seed = 1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--points") && i + 1 < argc) points = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) seed = static_cast<unsigned>(std::atoi(argv[++i]));
  }
  const fs::path work = bench::make_temp_dir("pskb");
  const fs::path home = work / "home";
  setenv("HOME", home.c_str(), 1);
  setenv("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  testing::write_git_identity(home);
  const int saved_stderr = ::dup(2);
  ::dup2(::open("/dev/null", O_WRONLY), 2);

  const fs::path world = work / "world";
  if (!testing::make_conflict_world(world)) bench::fail("the world could not be made");
  // How long an uncut sync of B takes: the range of the random delays.
  const fs::path probe = work / "probe";
  testing::run_shell("cp -a '" + world.string() + "' '" + probe.string() + "'");
  const double uncut_ms = bench::timed([&] {
    int status = 0;
    ::waitpid(start_sync(probe / "b"), &status, 0);
  });

  std::mt19937 random(seed);
  std::uniform_real_distribution<double> delay(0, uncut_ms * 1.1);
  int cut = 0, git_cut = 0, finished = 0, lossy = 0;
  std::vector<std::string> reports;
  for (int point = 0; point < points; ++point) {
    const fs::path root = work / ("point-" + std::to_string(point));
    testing::run_shell("cp -a '" + world.string() + "' '" + root.string() + "'");
    const bool kill_git = point % 3 == 2;
    const pid_t child = start_sync(root / "b");
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay(random)));
    bool landed = false;
    if (kill_git) {
      for (pid_t git : children_of(child)) landed = ::kill(git, SIGKILL) == 0 || landed;
    } else {
      landed = ::kill(child, SIGKILL) == 0;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!kill_git) landed = landed && WIFSIGNALED(status);
    (landed ? (kill_git ? git_cut : cut) : finished)++;
    // A git child of the killed process goes on alone: wait for its end.
    while (git_process_running_in(root / "b")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<std::string> losses = testing::world_losses(root);
    if (!losses.empty()) {
      ++lossy;
      reports.push_back("point " + std::to_string(point) + ": " + losses.front());
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Every write of the move, one cut each.
  testing::run_shell("rm -rf '" + probe.string() + "' && cp -a '" + world.string() + "' '" +
                     probe.string() + "'");
  {
    int status = 0;
    ::waitpid(start_sync(probe / "b", 0), &status, 0);
  }
  const int writes = std::atoi(testing::read_file(probe / "writes").c_str());
  int write_cuts = 0, lossy_writes = 0;
  for (int write = 1; write <= writes; ++write) {
    const fs::path root = work / ("write-" + std::to_string(write));
    testing::run_shell("cp -a '" + world.string() + "' '" + root.string() + "'");
    int status = 0;
    ::waitpid(start_sync(root / "b", write), &status, 0);
    write_cuts += WIFSIGNALED(status) ? 1 : 0;
    const std::vector<std::string> losses = testing::world_losses(root);
    if (!losses.empty()) {
      ++lossy_writes;
      reports.push_back("write " + std::to_string(write) + ": " + losses.front());
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  ::dup2(saved_stderr, 2);
  double load[3] = {0, 0, 0};
  (void)getloadavg(load, 3);
  std::printf("%d points (seed %u), uncut sync %.0f ms, load average %.2f\n", points, seed, uncut_ms,
              load[0]);
  std::printf("sync process killed: %d, git child killed: %d, ended before the kill: %d\n", cut,
              git_cut, finished);
  std::printf("points with anything lost: %d\n", lossy);
  std::printf("the move's %d writes, killed before each: %d cut, with anything lost: %d\n", writes,
              write_cuts, lossy_writes);
  for (const std::string& report : reports) std::printf("  %s\n", report.c_str());
  std::error_code ec;
  fs::remove_all(work, ec);
  return lossy == 0 && lossy_writes == 0 ? 0 : 1;
}
