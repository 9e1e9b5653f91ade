/*
 * Hands time and pattern unchanged to local_time_text, which does the conversion.
 */
#include "utils/local_time_format.h"

namespace penlore {

std::string format_local_time(TimePoint t, const char* pattern) { return local_time_text(t, pattern); }

}  // namespace penlore
