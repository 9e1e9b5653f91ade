#include "lib/thread_guard.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "logs/panic_hook.h"

namespace penlore {
namespace {

std::mutex g_count_mutex;
std::condition_variable g_count_changed;
long g_running = 0;

CaughtPanic describe_current_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    return CaughtPanic{std::string(e.what())};
  } catch (const std::string& s) {
    return CaughtPanic{s};
  } catch (const char* s) {
    return CaughtPanic{std::string(s ? s : "")};
  } catch (...) {
    return CaughtPanic{};
  }
}

// The crash log of kind "panic" through the process's panic hook, then the
// usual report on standard error.
void leave_panic_record(const std::string& where, std::exception_ptr error) {
  PanicInfo info{panic_payload(error), where};
  panic_hook(info, [](const PanicInfo& panic) {
    std::fprintf(stderr, "%s panicked: %s\n", panic.location.c_str(), panic.payload.c_str());
  });
}

}  // namespace

std::optional<CaughtPanic> guard_panics(const std::string& where, const std::function<void()>& body) {
  try {
    body();
    return std::nullopt;
  } catch (...) {
    leave_panic_record(where, std::current_exception());
    return describe_current_exception();
  }
}

void background_work_started() {
  std::lock_guard lock(g_count_mutex);
  ++g_running;
}

void background_work_finished() {
  {
    std::lock_guard lock(g_count_mutex);
    --g_running;
  }
  g_count_changed.notify_all();
}

bool wait_for_background_work(std::chrono::milliseconds timeout) {
  std::unique_lock lock(g_count_mutex);
  return g_count_changed.wait_for(lock, timeout, [] { return g_running == 0; });
}

void spawn_detached(std::string name, std::function<void()> body, BackgroundKind kind) {
  const bool counted = kind == BackgroundKind::counted;
  if (counted) background_work_started();
  try {
    std::thread([name = std::move(name), body = std::move(body), counted] {
      guard_panics(name, body);
      if (counted) background_work_finished();
    }).detach();
  } catch (const std::system_error&) {
    if (counted) background_work_finished();
    throw std::runtime_error("failed to spawn thread");
  }
}

JoinedRun run_joined_with_stack(std::size_t stack_size, const std::string& where,
                                const std::function<void()>& body) {
  struct Job {
    const std::string& where;
    const std::function<void()>& body;
    bool panicked = false;
  } job{where, body};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return JoinedRun::not_started;
  pthread_t thread;
  int started = pthread_attr_setstacksize(&attr, stack_size);
  if (started == 0) {
    started = pthread_create(
        &thread, &attr,
        [](void* data) -> void* {
          auto* j = static_cast<Job*>(data);
          j->panicked = guard_panics(j->where, j->body).has_value();
          return nullptr;
        },
        &job);
  }
  pthread_attr_destroy(&attr);
  if (started != 0) return JoinedRun::not_started;
  pthread_join(thread, nullptr);
  return job.panicked ? JoinedRun::panicked : JoinedRun::finished;
}

}  // namespace penlore
