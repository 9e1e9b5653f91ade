// A process told apart from a later one that got the same id: its id and
// the moment it started (in clock ticks since boot, from /proc). For a
// record that a process leaves behind, so that another process can tell
// whether its writer still runs.
#pragma once

#include <cstdint>

namespace penlore {

struct ProcessIdentity {
  long pid = 0;
  uint64_t start = 0;  // 0 when it could not be read
};

ProcessIdentity this_process();

// True when the process still runs (a zombie counts as ended).
bool is_running(const ProcessIdentity& process);

}  // namespace penlore
