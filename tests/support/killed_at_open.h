// Test support: runs work in a child process that dies by SIGKILL when its
// full reindex opens a given file, as a crash or a power cut at that point
// would. Header-only so that any test program can include it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "storage/index/reindex.h"

namespace penlore::testing {

// The files the full reindex has opened in this process; the child kills
// itself at the one numbered `g_kill_at_reindex_open`.
inline std::atomic<int> g_reindex_opens{0};
inline int g_kill_at_reindex_open = 0;

// Runs `work` in a child process that kills itself when its full reindex
// opens its `open`th file; true when it died so.
inline bool killed_at_open(const std::function<void()>& work, int open) {
  const pid_t child = ::fork();
  if (child == 0) {
    g_kill_at_reindex_open = open;
    set_reindex_open_hook([](const char*) {
      if (++g_reindex_opens == g_kill_at_reindex_open) ::raise(SIGKILL);
    });
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace penlore::testing
