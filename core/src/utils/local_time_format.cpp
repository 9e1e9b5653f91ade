#include "utils/local_time_format.h"

#include <time.h>

#include <array>

namespace penlore {

std::string format_local_time(TimePoint t, const char* pattern) {
  tzset();
  const time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  localtime_r(&seconds, &tm);
  std::array<char, 128> buffer{};
  const size_t length = std::strftime(buffer.data(), buffer.size(), pattern, &tm);
  return std::string(buffer.data(), length);
}

}  // namespace penlore
