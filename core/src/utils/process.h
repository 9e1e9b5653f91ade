// Child processes run to completion with a time limit.
//
// `run_process` is the one road from the core to an external program (git,
// ssh-keygen). The child never waits for input and never outlives its limit:
// - it is started with posix_spawn (no shell, arguments passed as they are),
//   standard input from /dev/null, standard output and error on pipes opened
//   O_CLOEXEC so that no other child started at the same time inherits them;
// - it leads a process group of its own, so that a time-out kills it together
//   with whatever it started (ssh, credential helpers) and the child is
//   reaped;
// - its output is drained while it runs, and after it has exited for at most
//   a short bound, so that a grandchild that keeps a pipe open cannot hold the
//   caller (which may hold the network lock) for ever.
//
// Two kinds of limit:
// - `run_process`: the run ends `limit` after it started, whatever it does;
//   for short questions (a version, a key) that must answer at once.
// - `run_process_while_working`: the run ends once it has gone `quiet_limit`
//   without working, however long it has run. Working is writing output, or
//   its processes (and the outside workers it names) using at least 1% of a
//   CPU or moving at least 1 KiB/s over the quiet limit (child_work.h). What such a run waits for
//   still ends it: a child that waits for input (a dialog, a lock, a pipe
//   nobody writes), a server that sends nothing, and one that answers only
//   ssh's keep-alives (a few hundred bytes every few seconds, far below the
//   floor) look alike to it: idle. What it does not bound is a child that
//   keeps working for ever (a transfer that never ends, a loop that spins):
//   a run that works is let finish, and a fixed limit would end a large one
//   at an arbitrary point. Work that the group cannot show (a remote server
//   that computes without a word for the whole quiet limit) reads as idle.
//
// Thread safety: any number of threads may run processes at once; runs share
// no state. A child's environment is `child_environment_base()` (the
// start-up snapshot with the overlay over it) plus the variables the run names.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/result.h"

namespace penlore {

// A process to start: not yet running.
struct ProcessSpec {
  // Looked up on PATH unless it contains a '/'.
  std::string program;
  // The arguments after the program name.
  std::vector<std::string> args;
  // Working directory of the child; empty keeps the caller's.
  std::filesystem::path cwd;
  // Variables added to (or replacing those of) the children's environment.
  std::vector<std::pair<std::string, std::string>> env;
};

struct ProcessOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  // The exit status; 128 + the signal number when a signal ended the child.
  int exit_code = 0;
  // The signal that ended the child, or 0 when it exited: an exit status of
  // 137 may also be a program's own (a shell whose command was killed).
  int signal = 0;
  // The limit was reached: the child's process group was killed and the child
  // reaped; the output holds what was read until then.
  bool timed_out = false;
};

// The clock a run's limit and drain are counted on: the steady clock, or in
// tests one that starts counting only once the child has shown it runs.
using ProcessClock = std::chrono::steady_clock::time_point (*)();

// Starts `spec` and waits until it exits or `limit` has passed. Errors: the
// child cannot be started, or its output or exit cannot be read (the
// operating system's text). A non-zero exit and a time-out are not errors.
Result<ProcessOutput> run_process(const ProcessSpec& spec, std::chrono::milliseconds limit,
                                  ProcessClock clock = &std::chrono::steady_clock::now);

// What a run that may last while it works looks at besides its child.
struct WorkWatch {
  // Running processes outside the child's own that do part of its work (the
  // master of a shared SSH connection carries its transfer): their work
  // counts as the run's; they are never ended with it.
  std::vector<pid_t> outside_workers;
  // Called on the caller's thread with each piece of standard error as it
  // is read, before the run ends.
  std::function<void(std::string_view)> on_stderr;
};

// Starts `spec` and waits until it exits or has gone `quiet_limit` without
// working (see above). Errors and results as `run_process`; `timed_out`
// means that the run stopped working.
Result<ProcessOutput> run_process_while_working(
    const ProcessSpec& spec, std::chrono::milliseconds quiet_limit,
    ProcessClock clock = &std::chrono::steady_clock::now, const WorkWatch& watch = {});

// How long output is still read after the child has exited.
inline constexpr std::chrono::milliseconds kProcessDrainAfterExit{2000};

}  // namespace penlore
