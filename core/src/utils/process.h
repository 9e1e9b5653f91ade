// Child processes run to completion with a time limit.
//
// `run_process` is the one road from the core to an external program (git,
// ssh-keygen). The child never waits for input and never outlives its limit:
// - it is started with posix_spawn (no shell, arguments passed as they are),
//   standard input from /dev/null, standard output and error on pipes opened
//   O_CLOEXEC so that no other child started at the same time inherits them;
// - it leads a process group of its own, so that a time-out kills it together
//   with whatever it started (ssh, credential helpers);
// - its output is drained while it runs, and after it has exited for at most
//   a short bound, so that a grandchild that keeps a pipe open cannot hold the
//   caller (which may hold the network lock) for ever.
//
// Thread safety: any number of threads may run processes at once; runs share
// no state. A child's environment is `child_environment_base()` (the
// start-up snapshot with the overlay over it) plus the variables the run names.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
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

// How long output is still read after the child has exited.
inline constexpr std::chrono::milliseconds kProcessDrainAfterExit{2000};

}  // namespace penlore
