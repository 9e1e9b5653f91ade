// Time parsing on any text and any second count: a time is either refused or
// one the clock holds, and its text reads back as the same instant.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "storage/files/document_time.h"
#include "utils/datetime.h"

using namespace penlore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A rule with summer time and no historical offsets of odd seconds, so
  // that a time stamp text (whole minutes of offset) reads back exactly.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto instant = parse_rfc3339(text)) {
    const auto whole = std::chrono::floor<std::chrono::seconds>(*instant);
    auto again = parse_rfc3339(timestamp_text(*instant));
    if (!again || *again != whole) std::abort();
  }
  const TimePoint mtime{std::chrono::seconds(1780843560)};
  const ActivityTime time = document_time("---\nupdated: " + std::string(text) + "\n---\n", mtime);
  if (!parse_rfc3339(time.activity_at)) std::abort();

  int64_t seconds = 0;
  std::memcpy(&seconds, data, std::min(size, sizeof seconds));
  if (auto instant = local_to_instant(std::chrono::sys_seconds(std::chrono::seconds(seconds)))) {
    (void)timestamp_text(*instant);
    (void)local_date_text(*instant);
  }
  return 0;
}
