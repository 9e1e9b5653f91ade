// Test support: a sync in a child process that dies by SIGKILL right before
// a given write of its working-tree move or of its writing back of waiting
// changes (set_working_tree_move_hook), as a crash or a power cut there
// would. Header-only so that any test program can include it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <string>

#include "sync/working_tree/working_tree_move.h"
#include "utils/text_file.h"

namespace penlore::testing {

inline int g_move_writes = 0;
inline int g_kill_at_move_write = 0;
inline const char* g_move_writes_file = nullptr;

// Call in the child before its sync: each write is counted in
// `writes_file` (read by the parent once the child has ended), and the
// child dies right before write number `kill_at` (0: never).
inline void count_move_writes(const char* writes_file, int kill_at) {
  g_move_writes_file = writes_file;
  g_kill_at_move_write = kill_at;
  set_working_tree_move_hook([] {
    (void)write_whole_file(g_move_writes_file, std::to_string(++g_move_writes), 0644, false);
    if (g_move_writes == g_kill_at_move_write) ::kill(::getpid(), SIGKILL);
  });
}

}  // namespace penlore::testing
