// The application's clock: where command bodies read "now".
//
// Every body that depends on the current time reads it here, so that a test
// can set the time once for everything a command does. Safe to use from any
// thread; setting the clock while commands run is meant for tests only.
#pragma once

#include <functional>

#include "utils/datetime.h"

namespace penlore {

// The current instant: the system clock, unless a test has set the clock.
TimePoint clock_now();

// Makes `clock_now` answer `source()` from now on; an empty function goes
// back to the system clock.
void set_clock(std::function<TimePoint()> source);

// Sets the clock to a fixed instant for the life of the object, then goes
// back to the system clock.
class FixedClock {
 public:
  explicit FixedClock(TimePoint at);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
};

}  // namespace penlore
