#include "lib/thread_guard.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "logs/panic_hook.h"

namespace penlore {
namespace {

std::mutex g_count_mutex;
std::condition_variable g_count_changed;
long g_running_threads = 0;

// The threads of counted work, kept joinable: the count drops before a
// thread has ended (its captures and thread-local state still go away
// afterwards), and a process that exits meanwhile can crash in its exit
// handlers. A waiter joins them, so that nothing of the work outlives the
// wait. Finished ones are joined at the next start as well.
struct CountedThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};
// Under g_count_mutex. Never destroyed: a process that ends without waiting
// leaves its threads running, as detached ones would.
std::vector<CountedThread>& counted_threads() {
  static auto* threads = new std::vector<CountedThread>();
  return *threads;
}

// Takes the threads whose body has ended out of the list (all of them with
// `all`), for joining outside the lock.
std::vector<CountedThread> take_threads(bool all) {
  std::vector<CountedThread>& threads = counted_threads();
  std::vector<CountedThread> taken;
  auto keep = threads.begin();
  for (auto it = threads.begin(); it != threads.end(); ++it) {
    if (all || it->ended->load()) {
      taken.push_back(std::move(*it));
    } else {
      if (keep != it) *keep = std::move(*it);
      ++keep;
    }
  }
  threads.erase(keep, threads.end());
  return taken;
}

void join_all(std::vector<CountedThread>& threads) {
  for (CountedThread& counted : threads) {
    // A waiter that is counted work itself cannot join its own thread.
    if (counted.thread.get_id() == std::this_thread::get_id()) {
      counted.thread.detach();
    } else if (counted.thread.joinable()) {
      counted.thread.join();
    }
  }
}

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

std::optional<CaughtPanic> guard_panics(const std::string& where,
                                        const std::function<void()>& body) {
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
  ++g_running_threads;
}

void background_work_finished() {
  {
    std::lock_guard lock(g_count_mutex);
    --g_running_threads;
  }
  g_count_changed.notify_all();
}

bool wait_for_background_work(std::chrono::milliseconds timeout) {
  std::vector<CountedThread> ended;
  {
    std::unique_lock lock(g_count_mutex);
    if (!g_count_changed.wait_for(lock, timeout, [] { return g_running_threads == 0; })) return false;
    ended = take_threads(/*all=*/true);
  }
  // Every body has returned: each join waits only for a thread's last steps.
  join_all(ended);
  return true;
}

void spawn_detached(std::string name, std::function<void()> body, BackgroundKind kind) {
  const bool counted = kind == BackgroundKind::counted;
  try {
    if (!counted) {
      std::thread([name = std::move(name), body = std::move(body)] {
        guard_panics(name, body);
      }).detach();
      return;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::vector<CountedThread> finished;
    {
      std::lock_guard lock(g_count_mutex);
      finished = take_threads(/*all=*/false);
      ++g_running_threads;
      try {
        std::thread thread([name = std::move(name), body = std::move(body), ended]() mutable {
          guard_panics(name, body);
          // The body's captures go before the count drops.
          body = nullptr;
          background_work_finished();
          ended->store(true);
        });
        counted_threads().push_back({std::move(thread), ended});
      } catch (...) {
        --g_running_threads;
        throw;
      }
    }
    join_all(finished);
  } catch (const std::system_error&) {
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
