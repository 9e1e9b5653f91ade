// Counts that stop at the largest value instead of wrapping round.
#pragma once

#include <cstdint>
#include <limits>

namespace penlore {

constexpr uint64_t saturating_add(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace penlore
