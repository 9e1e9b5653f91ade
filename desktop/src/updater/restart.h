// Starting the program afresh in place of the running process.
//
// The executable's real path is saved at start-up: once an update has been
// renamed over it, /proc/self/exe names the old, replaced file, while the
// saved path names the new one. A restart first waits, for a bounded time,
// for counted background work (commits and syncs) so that no git lock file
// is left behind, then replaces the process image.
//
// `remember_program_identity` runs once on the main thread before any other
// thread starts; afterwards the identity is only read.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "utils/result.h"

namespace penlore {

struct ProgramIdentity {
  std::filesystem::path executable;  // absolute, symbolic links resolved
  std::vector<std::string> arguments;  // argv, the program name first
};

// The running file's real path and the arguments.
ProgramIdentity capture_program_identity(int argc, char** argv);

void remember_program_identity(ProgramIdentity identity);
// What was remembered (empty before).
const ProgramIdentity& program_identity();

inline constexpr std::chrono::milliseconds kRestartGitWait{10000};

// Waits up to `git_wait` for background work, flushes the log and executes
// `identity`. Returns only when the program could not be started.
Status restart_program(const ProgramIdentity& identity, std::chrono::milliseconds git_wait);

}  // namespace penlore
