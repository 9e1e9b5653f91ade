// Guarding code that must not take the process down.
//
// Every thread the desktop side starts runs its body through `guard_panics`:
// an exception that escapes the body is caught, described, and left in a
// crash log of kind "panic"; the thread then ends normally.
//
// `spawn_detached` starts such a thread. Short-lived work (sync, index upkeep,
// pool jobs) is counted so that `wait_for_background_work` can wait for it;
// the test tool uses that to finish only when the work it started is done.
// Long-lived loops (the watchers) are started uncounted.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace penlore {

// What an escaped exception carried.
struct CaughtPanic {
  // The exception's text when it had one (std::exception::what, or a thrown
  // string); none for any other payload.
  std::optional<std::string> message;
};

// Runs `body`; returns the panic when an exception escaped it, after writing
// the crash log. `where` names the thread or command for the log.
std::optional<CaughtPanic> guard_panics(const std::string& where, const std::function<void()>& body);

enum class BackgroundKind { counted, long_lived };

// Starts a detached, guarded thread. Failing to start a thread is fatal for
// the caller ("failed to spawn thread"), as running without it would lose the
// work silently.
void spawn_detached(std::string name, std::function<void()> body,
                    BackgroundKind kind = BackgroundKind::counted);

enum class JoinedRun { finished, panicked, not_started };

// Runs `body` on a new thread whose stack is `stack_size` bytes and waits for
// it. An exception escaping the body is guarded like any thread's (crash log
// of kind "panic") and answered `panicked`; `not_started` when the thread
// cannot be created.
JoinedRun run_joined_with_stack(std::size_t stack_size, const std::string& where,
                                const std::function<void()>& body);

// Counting for work that does not run on a thread of `spawn_detached`.
void background_work_started();
void background_work_finished();

// Waits until no counted background work runs; false on time-out.
bool wait_for_background_work(std::chrono::milliseconds timeout);

}  // namespace penlore
