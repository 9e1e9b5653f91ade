#include "lib/thread_guard.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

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

void leave_panic_record(const std::string& where, const CaughtPanic& info) {
  std::string text = fmt::format("PANIC in {}\nPayload: {}", where,
                                 info.message.value_or("unknown panic payload"));
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

std::optional<CaughtPanic> guard_panics(const std::string& where, const std::function<void()>& body) {
  try {
    body();
    return std::nullopt;
  } catch (...) {
    CaughtPanic info = describe_current_exception();
    try {
      leave_panic_record(where, info);
    } catch (...) {
      // Nothing more can be done for a crash log that cannot be written.
    }
    return info;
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

}  // namespace penlore
