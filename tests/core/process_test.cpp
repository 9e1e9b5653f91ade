#include "utils/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "clock_from_mark.h"
#include "git_fixtures.h"
#include "temp_home.h"
#include "utils/child_environment.h"

namespace penlore {
namespace {

using namespace std::chrono_literals;

ProcessSpec shell(const std::string& script) { return ProcessSpec{"/bin/sh", {"-c", script}, {}, {}}; }

TEST(RunProcess, CollectsBothStreamsAndTheExitCode) {
  auto run = run_process(shell("printf 'to out'; printf 'to err' >&2; exit 3"), 10s);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes, "to out");
  EXPECT_EQ(run->stderr_bytes, "to err");
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_FALSE(run->timed_out);
}

TEST(RunProcess, StandardInputIsEmptyAndWorkingDirectoryAndEnvironmentApply) {
  testing::TempHome home;
  ProcessSpec spec = shell("cat; pwd; printf '%s|%s' \"$EXTRA\" \"$HOME\"");
  spec.cwd = home.path();
  spec.env = {{"EXTRA", "set"}};
  auto run = run_process(spec, 10s);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes, home.path().string() + "\nset|" + home.path().string());
}

TEST(RunProcess, LargeOutputOnBothStreamsDoesNotDeadlock) {
  auto run = run_process(shell("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2"), 10s);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes.size(), 1000000u);
  EXPECT_EQ(run->stderr_bytes.size(), 1000000u);
}

TEST(RunProcess, MissingProgramIsTheSystemError) {
  auto run = run_process(ProcessSpec{"penlore-no-such-program", {}, {}, {}}, 10s);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "No such file or directory");
}

TEST(RunProcess, TimeLimitKillsTheWholeProcessGroup) {
  testing::TempHome home;
  auto pid_file = home.path() / "grandchild.pid";
  auto started = home.path() / "started";
  // The limit counts from the moment the grandchild's id is written.
  testing::start_clock_at_mark(started);
  auto run = run_process(shell("sleep 30 & echo $! > " + testing::sh_quote(pid_file) + "; touch " +
                               testing::sh_quote(started) + "; wait"),
                         300ms, &testing::clock_from_mark);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->timed_out);
  pid_t grandchild = std::stoi(testing::read_file(pid_file));
  EXPECT_TRUE(testing::process_becomes_gone(grandchild));
}

TEST(RunProcess, GrandchildHoldingThePipeCannotHoldTheCaller) {
  // The shell exits at once; its background child keeps stdout open.
  auto start = std::chrono::steady_clock::now();
  auto run = run_process(shell("sleep 600 & echo $!; exit 0"), 300s);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.ok()) << run.error();
  pid_t grandchild = std::stoi(run->stdout_bytes);
  kill(grandchild, SIGKILL);
  EXPECT_FALSE(run->timed_out);
  EXPECT_EQ(run->exit_code, 0);
  // Held for the drain only, far from the limit and the grandchild's end
  // however busy the machine.
  EXPECT_LT(took, 120s);
}

TEST(RunProcess, SignalledChildReportsTheSignal) {
  auto run = run_process(shell("kill -TERM $$"), 10s);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 128 + SIGTERM);
}

// Children start from the environment as it was when the snapshot was taken,
// with the overlay over it and the run's own variables over both; this
// process's own environment is never written.
TEST(RunProcess, ChildrenGetTheSnapshotWithTheOverlay) {
  setenv("PENLORE_T_KEPT", "kept", 1);
  setenv("PENLORE_T_SET", "old", 1);
  setenv("PENLORE_T_GONE", "old", 1);
  take_environment_snapshot();
  setenv("PENLORE_T_LATE", "late", 1);
  auto child_sees = [](std::vector<std::pair<std::string, std::string>> extra = {}) {
    ProcessSpec spec = shell("env | grep '^PENLORE_T_' | sort");
    spec.env = std::move(extra);
    auto run = run_process(spec, 10s);
    EXPECT_TRUE(run.ok()) << run.error();
    return run.ok() ? run->stdout_bytes : std::string();
  };
  EXPECT_EQ(child_sees(), "PENLORE_T_GONE=old\nPENLORE_T_KEPT=kept\nPENLORE_T_SET=old\n");

  set_environment_overlay({{"PENLORE_T_SET", "new"}, {"PENLORE_T_GONE", std::nullopt}, {"PENLORE_T_ADDED", "added"}});
  EXPECT_EQ(child_sees(), "PENLORE_T_ADDED=added\nPENLORE_T_KEPT=kept\nPENLORE_T_SET=new\n");
  EXPECT_EQ(child_sees({{"PENLORE_T_SET", "spec"}}), "PENLORE_T_ADDED=added\nPENLORE_T_KEPT=kept\nPENLORE_T_SET=spec\n");
  EXPECT_STREQ(getenv("PENLORE_T_SET"), "old");
  EXPECT_STREQ(getenv("PENLORE_T_GONE"), "old");

  set_environment_overlay({});
  EXPECT_EQ(child_sees(), "PENLORE_T_GONE=old\nPENLORE_T_KEPT=kept\nPENLORE_T_SET=old\n");
}

}  // namespace
}  // namespace penlore
