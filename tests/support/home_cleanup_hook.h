// A hook that runs before every temporary home (temp_home.h) is removed:
// test programs whose code starts background threads set it to wait for
// them, so that no thread still works in a home that is going away.
#pragma once

namespace penlore::testing {

void set_before_home_removed(void (*hook)());

}  // namespace penlore::testing
