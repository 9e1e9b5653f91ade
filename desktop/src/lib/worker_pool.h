// The blocking worker pool of the long-running commands.
//
// Threads are started on demand, at most `kMaxWorkerThreads` at once; a job
// that finds them all busy waits in first-come-first-served order. A thread
// that has been idle for `kWorkerIdleTime` ends. Each job gets a number,
// unique within the process, that error texts name.
//
// Jobs run through `guard_panics`: an exception escaping a job is reported to
// the job's own `on_panic` and never ends the thread or the process.
//
// Threading: `submit` may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "lib/thread_guard.h"

namespace penlore {

inline constexpr int kMaxWorkerThreads = 512;
inline constexpr std::chrono::seconds kWorkerIdleTime{10};

struct PoolJob {
  // Runs on a pool thread with the job's number.
  std::function<void(std::uint64_t job_id)> run;
  // Called on the same thread when `run` threw.
  std::function<void(std::uint64_t job_id, const CaughtPanic&)> on_panic;
};

// Queues the job; returns its number.
std::uint64_t submit_to_pool(PoolJob job);

// Threads the pool holds now (busy or idle); for tests.
int pool_thread_count();

}  // namespace penlore
