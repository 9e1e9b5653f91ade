#include "utils/process.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <thread>
#include <vector>

#include "clock_from_mark.h"
#include "clock_from_ticks.h"
#include "git_fixtures.h"
#include "temp_home.h"
#include "utils/child_environment.h"
#include "utils/child_work.h"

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
  EXPECT_EQ(run->signal, SIGTERM);
  // A status of 143 that the program chose is no signal.
  run = run_process(shell("exit 143"), 10s);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 143);
  EXPECT_EQ(run->signal, 0);
}

// A run that may last while it works outlives its quiet limit many times
// over as long as it works in any of the ways a git run does: output, CPU,
// I/O, or the work of a process it started. The clock moves only when the
// child moves it, after each piece of work: four limits pass, half a limit
// at a time, however slow the machine. The child, one perl process, pauses
// between the steps without starting a process, so that the runner looks
// at it between them and sees no other work than the step's.
TEST(RunProcessWhileWorking, WorkOfAnyKindKeepsTheRunGoing) {
  testing::TempHome home;
  const std::chrono::milliseconds quiet = 1s;
  const auto script = home.path() / "steps.pl";
  testing::write_file(script, R"(
$| = 1;
my ($kind, $ticks, $sink) = @ARGV;
sub spin { my $x = 0; $x += $_ for 1 .. 1_000_000; }
for my $i (1 .. 8) {
  if ($kind eq 'output') { print "step $i\n"; }
  elsif ($kind eq 'cpu') { spin(); }
  elsif ($kind eq 'io') { open my $f, '>', $sink or die; print $f "\0" x 262144; close $f; }
  elsif ($kind eq 'child') { my $pid = fork // die; if (!$pid) { spin(); exit 0; } waitpid($pid, 0); }
  open my $t, '>>', $ticks or die; print $t 't' x 5; close $t;
  select(undef, undef, undef, 0.1);
}
)");
  ASSERT_EQ(testing::kTickStep * 5, quiet / 2);
  struct Case {
    const char* kind;
    std::string expected_stdout;
  };
  const Case cases[] = {
      {"output", "step 1\nstep 2\nstep 3\nstep 4\nstep 5\nstep 6\nstep 7\nstep 8\n"},
      {"cpu", ""},
      {"io", ""},
      {"child", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto ticks = home.path() / (std::string("ticks-") + c.kind);
    testing::start_clock_at_ticks(ticks);
    auto run = run_process_while_working(
        ProcessSpec{"perl", {script.string(), c.kind, ticks.string(), (home.path() / "sink").string()}, {}, {}},
        quiet, &testing::clock_from_ticks);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_FALSE(run->timed_out);
    EXPECT_EQ(run->exit_code, 0) << run->stderr_bytes;
    EXPECT_EQ(run->stdout_bytes, c.expected_stdout);
    EXPECT_GE(testing::clock_from_ticks().time_since_epoch(), 4 * quiet);
  }
}

// What a run may wait on for ever ends it once it has gone the quiet limit
// without working: a child asleep (a dialog, a lock, a silent server), one
// that waits for a grandchild that sleeps, and one that only trickles a few
// bytes now and then, as an ssh whose server answers its keep-alives and
// nothing else. The whole group is killed and the child reaped.
TEST(RunProcessWhileWorking, AnIdleRunIsEndedWithItsGroup) {
  testing::TempHome home;
  const auto pid_file = testing::sh_quote((home.path() / "pids").string());
  const auto trickle = testing::sh_quote((home.path() / "keep-alives").string());
  struct Case {
    const char* name;
    std::string idle;
  };
  const Case cases[] = {
      {"asleep", "sleep 600 & echo $! >> " + pid_file + "; wait"},
      {"after some work", "echo started; head -c 65536 /dev/zero > /dev/null; sleep 600 & echo $! >> " +
                              pid_file + "; wait"},
      {"trickling", "perl -e 'open my $f, \">>\", $ARGV[0] or die; $f->autoflush(1); while (1) { "
                    "print $f \"keepalive\\n\"; select(undef, undef, undef, 0.2) }' " +
                        trickle + " & echo $! >> " + pid_file + "; wait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home.path() / "pids");
    auto run = run_process_while_working(shell("echo $$ >> " + pid_file + "; " + c.idle), 1s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_TRUE(run->timed_out);
    EXPECT_EQ(run->signal, SIGKILL);
    std::istringstream pids(testing::read_file(home.path() / "pids"));
    int count = 0;
    for (pid_t pid; pids >> pid; ++count) EXPECT_TRUE(testing::process_becomes_gone(pid)) << pid;
    EXPECT_EQ(count, 2);
  }
  // The trickle did go on while the run waited.
  EXPECT_NE(testing::read_file(home.path() / "keep-alives").find("keepalive\nkeepalive\n"),
            std::string::npos);
}

TEST(ChildWork, ReadsTheChildAndItsDescendantsAndCountsEachProcessOnce) {
  testing::TempHome home;
  // A descendant in a session (and so a group) of its own is still read; a
  // process that is no descendant (init) is not.
  FILE* detached = popen("exec setsid sh -c 'echo $$; exec sleep 600'", "r");
  ASSERT_NE(detached, nullptr);
  pid_t detached_pid = 0;
  ASSERT_EQ(fscanf(detached, "%d", &detached_pid), 1);
  const ChildWorkReading before = read_child_work(getpid());
  kill(detached_pid, SIGKILL);
  pclose(detached);
  auto holds = [&](pid_t pid) {
    return std::any_of(before.begin(), before.end(), [&](const auto& entry) { return entry.first.first == pid; });
  };
  EXPECT_TRUE(holds(getpid()));
  EXPECT_TRUE(holds(detached_pid));
  EXPECT_FALSE(holds(1));
  // 200 KiB written and about 50 ms of CPU, measured by this process's own
  // CPU clock rather than by the wall clock.
  testing::write_file(home.path() / "written", std::string(200 * 1024, 'x'));
  timespec start{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) >= 50000000L) break;
  }
  const ProcessWork work = work_between(before, read_child_work(getpid()));
  EXPECT_GE(work.io_bytes, 200u * 1024);
  EXPECT_GE(work.cpu_ticks, 1u);

  // A new process counts whole, a gone one adds nothing, a reused id with
  // another start time is a new process, and nothing counts below zero.
  const ChildWorkReading earlier = {{{10, 1}, {5, 500}}, {{11, 1}, {7, 700}}, {{12, 1}, {9, 900}}};
  const ChildWorkReading later = {{{10, 1}, {6, 450}}, {{12, 2}, {3, 30}}, {{13, 1}, {2, 20}}};
  const ProcessWork between = work_between(earlier, later);
  EXPECT_EQ(between.cpu_ticks, 1u + 3u + 2u);
  EXPECT_EQ(between.io_bytes, 0u + 30u + 20u);
}

// A write to a TCP connection counts once the peer has taken it: the child
// fills its connection's send queue and then does nothing, and as this
// process reads the other end, what leaves the queue is the child's work;
// the bytes it wrote into the queue counted for nothing until then. An
// outside worker is read with the child.
TEST(ChildWork, AConnectionsSendQueueCountsAsItLeaves) {
  testing::TempHome home;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // Small, so that the child's kernel keeps what this end has not read.
  const int receive_buffer = 4096;
  ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const auto script = home.path() / "fill.pl";
  testing::write_file(script, R"(
use IO::Socket::INET;
$| = 1;
my $s = IO::Socket::INET->new("127.0.0.1:$ARGV[0]") or die;
$s->blocking(0);
my $n = 0;
while (1) { my $w = syswrite($s, "x" x 65536); last unless defined $w; $n += $w; }
print "queued $n\n";
sleep 600;
)");
  // The child leads a group of its own and tells its id.
  FILE* child_out = popen(("exec setsid sh -c 'echo $$; exec perl " + script.string() + " " +
                           std::to_string(ntohs(address.sin_port)) + "'")
                              .c_str(),
                          "r");
  ASSERT_NE(child_out, nullptr);
  pid_t child = 0;
  size_t queued = 0;
  ASSERT_EQ(fscanf(child_out, "%d queued %zu", &child, &queued), 2);
  const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);

  const ChildWorkReading before = read_child_work(child);
  const ChildWorkReading with_worker = read_child_work(child, {getpid()});
  EXPECT_TRUE(std::any_of(with_worker.begin(), with_worker.end(),
                          [](const auto& entry) { return entry.first.first == getpid(); }));
  const size_t goal = std::min<size_t>(queued / 2, 256 * 1024);
  ASSERT_GT(goal, 64u * 1024) << queued;
  std::vector<char> buffer(goal);
  for (size_t taken = 0; taken < goal;) {
    const ssize_t n = ::read(peer, buffer.data() + taken, goal - taken);
    ASSERT_GT(n, 0);
    taken += static_cast<size_t>(n);
  }
  // What this end read has left the child's queue once its kernel moved
  // the next bytes over.
  ProcessWork left{};
  for (int i = 0; i < 6000 && left.io_bytes < goal / 2; ++i) {
    if (i > 0) std::this_thread::sleep_for(10ms);
    left = work_between(before, read_child_work(child));
  }
  EXPECT_GE(left.io_bytes, goal / 2);
  EXPECT_LE(left.io_bytes, goal + 64 * 1024);

  kill(child, SIGKILL);
  pclose(child_out);
  ::close(peer);
  ::close(listener);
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
