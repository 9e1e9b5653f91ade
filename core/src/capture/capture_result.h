// The counters of one capture run.
#pragma once

#include <cstdint>

namespace penlore {

struct CaptureResult {
  // Sessions written that had no entry in the capture state.
  uint64_t new_sessions = 0;
  // Sessions written that had an entry already.
  uint64_t updated_sessions = 0;
  // Selected sessions left out (filter did not match, or nothing to write).
  uint64_t skipped = 0;
};

}  // namespace penlore
