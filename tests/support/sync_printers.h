// Test support: how the sync's records read in a failed expectation.
#pragma once

#include <ostream>

#include "sync/commit/commit_filter.h"

namespace penlore {

inline void PrintTo(const LeftOutFile& file, std::ostream* out) {
  *out << file.path << " (" << file.reason << ")";
}

}  // namespace penlore
