// A sync with conflicts of several kinds (conflict_world.h), cut off at
// every step: the process running it killed (SIGKILL) right before a git
// run or right after one, while git did its work whole, or a git child
// killed half-way, or the process killed before each file its move of the
// working tree writes or removes. After a restart and a sync on each machine, every line
// typed on either machine is in a file on both machines and on the remote,
// no conflict marker was committed, and every conflict copy in the remote's
// tip was named by a sync. Random cut-off times: bench/sync_kill_bench.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conflict_world.h"
#include "git_fixtures.h"
#include "killed_at_write.h"
#include "sync/git/stale_locks.h"
#include "temp_home.h"
#include "world_template.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

// How the sync is cut off: at git run number $KILL_AT, or before the move's
// file write number KILL_AT.
enum class Cut { before_git, after_git, git_killed, at_write };

struct KillPoint {
  Cut cut;
  int shard;  // the runs shard, shard + kShards, ...
};
constexpr int kShards = 4;

const char* mode_name(Cut cut) {
  switch (cut) {
    case Cut::before_git: return "before";
    case Cut::after_git: return "after";
    case Cut::git_killed: return "git";
    case Cut::at_write: return "write";
  }
  return "";
}

void PrintTo(const KillPoint& point, std::ostream* out) { *out << mode_name(point.cut) << point.shard; }

// A `git` first on PATH that counts its runs and, at run $KILL_AT, cuts the
// sync off as $KILL_MODE says; every other run is the real git's. The count
// is read with the shell's own read: a cat in a subshell was two processes
// more for every git run of the cut sync.
constexpr const char* kWrapper = R"(#!/bin/sh
n=0
[ -f "$COUNT_FILE" ] && read -r n < "$COUNT_FILE"
n=$((n + 1))
echo $n > "$COUNT_FILE"
if [ "$n" = "$KILL_AT" ]; then
  case "$KILL_MODE" in
    before) kill -9 $PPID; exit 1 ;;
    after) "$REAL_GIT" "$@"; rc=$?; kill -9 $PPID; exit $rc ;;
    git) "$REAL_GIT" "$@" & g=$!; sleep 0.01; kill -9 $g 2>/dev/null; wait $g; exit 137 ;;
  esac
fi
exec "$REAL_GIT" "$@"
)";

class SyncKillTest : public ::testing::TestWithParam<KillPoint> {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    real_git = shell_output("command -v git");
    ASSERT_FALSE(real_git.empty());
    testing::write_file(home.path() / "bin/git", kWrapper);
    ::chmod((home.path() / "bin/git").c_str(), 0755);
  }

  // B's sync in a child process, cut off at git run (or move write) `run`
  // (0: never); the number of git runs (or move writes) it started.
  int cut_sync(const fs::path& b, int run, Cut cut) {
    const fs::path count = b.parent_path() / "runs";
    const fs::path writes = b.parent_path() / "writes";
    fs::remove(count);
    fs::remove(writes);
    const pid_t child = ::fork();
    if (child == 0) {
      if (cut == Cut::at_write) {
        testing::count_move_writes(writes.c_str(), run);
        run = 0;
      }
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      setenv("PATH", ((home.path() / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
      setenv("COUNT_FILE", count.c_str(), 1);
      setenv("KILL_AT", std::to_string(run).c_str(), 1);
      setenv("KILL_MODE", mode_name(cut), 1);
      setenv("REAL_GIT", real_git.c_str(), 1);
      const std::string named = testing::named_copies(commit_and_sync(b, "b-side"));
      (void)write_whole_file(testing::cut_sync_answer_file(b.parent_path()), named, 0644, false);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The wrapper that cut the sync off (named git, at work in B) may still
    // be ending, or a git it started going on alone: the next sync would
    // rightly refuse a git at work there, so the check waits them out.
    for (int i = 0; i < 6000 && git_changing_repository_in(b); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::atoi(testing::read_file(cut == Cut::at_write ? writes : count).c_str());
  }

  testing::TempHome home;
  std::string real_git;
};

TEST_P(SyncKillTest, EveryLineTypedSurvivesASyncCutOffAtAnyStep) {
  const KillPoint point = GetParam();
  const fs::path world = home.path() / "world";
  ::testing::internal::CaptureStderr();
  const bool made =
      testing::copy_of_world_template("conflicting", testing::make_conflict_world, world);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(made) << log;
  // One run uncut tells how many git runs the sync makes.
  const fs::path probe = home.path() / "probe";
  ASSERT_EQ(testing::run_shell("cp -a " + sh_quote(world) + " " + sh_quote(probe)), 0);
  const int runs = cut_sync(probe / "b", 0, point.cut);
  ASSERT_GT(runs, point.cut == Cut::at_write ? 3 : 5) << "the sync made only " << runs << " steps";

  for (int run = 1 + point.shard; run <= runs; run += kShards) {
    const fs::path root = home.path() / ("cut-" + std::to_string(run));
    ASSERT_EQ(testing::run_shell("cp -a " + sh_quote(world) + " " + sh_quote(root)), 0);
    cut_sync(root / "b", run, point.cut);
    ::testing::internal::CaptureStderr();
    const std::vector<std::string> losses = testing::world_losses(root);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(losses, std::vector<std::string>())
        << "cut at " << mode_name(point.cut) << " " << run << " of " << runs << "\n" << log;
    if (HasFailure()) return;
  }
}

std::vector<KillPoint> kill_points() {
  std::vector<KillPoint> points;
  for (Cut cut : {Cut::before_git, Cut::after_git, Cut::git_killed, Cut::at_write}) {
    for (int shard = 0; shard < kShards; ++shard) points.push_back({cut, shard});
  }
  return points;
}

INSTANTIATE_TEST_SUITE_P(Cuts, SyncKillTest, ::testing::ValuesIn(kill_points()),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                           std::ostringstream name;
                           PrintTo(info.param, &name);
                           return name.str();
                         });

}  // namespace
}  // namespace penlore
