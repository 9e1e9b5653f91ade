// Local time written with a strftime pattern, for file and folder names that
// carry the time of a save ("%H-%M-%S", "%Y%m%d", "%Y%m%d-%H%M%S"). Honours
// `TZ` like the rest of utils/datetime.h.
#pragma once

#include <string>

#include "utils/datetime.h"

namespace penlore {

// `t` in local time formatted with `pattern` (strftime conversions).
std::string format_local_time(TimePoint t, const char* pattern);

}  // namespace penlore
