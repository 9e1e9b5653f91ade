/*
 * Serves the current time from a replaceable, mutex-guarded function, falling back to the system
 * clock while none is set.
 */
#include "lib/clock.h"

#include <mutex>
#include <utility>

namespace penlore {
namespace {

std::mutex& clock_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<TimePoint()>& clock_source() {
  static std::function<TimePoint()> source;
  return source;
}

}  // namespace

TimePoint clock_now() {
  // The source is copied under the lock and called outside it, so it may itself use the clock
  // without deadlock.
  std::function<TimePoint()> source;
  {
    std::lock_guard lock(clock_mutex());
    source = clock_source();
  }
  return source ? source() : now();
}

void set_clock(std::function<TimePoint()> source) {
  std::lock_guard lock(clock_mutex());
  clock_source() = std::move(source);
}

FixedClock::FixedClock(TimePoint at) {
  set_clock([at] { return at; });
}

FixedClock::~FixedClock() { set_clock({}); }

}  // namespace penlore
