#include "utils/path_stamp.h"

#include <sys/stat.h>

#include <ctime>

namespace penlore {
namespace {

// Longer than the coarsest clock tick a local file system stamps folders with.
constexpr int64_t kSettledNs = 2'000'000'000;

int64_t ns_of(const timespec& ts) { return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec; }

}  // namespace

std::optional<PathStamp> path_stamp(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return PathStamp{st.st_dev, st.st_ino, st.st_size, ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

int64_t realtime_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return ns_of(now);
}

bool listing_settled(const PathStamp& stamp, int64_t listed_at_ns) {
  return stamp.mtime_ns + kSettledNs < listed_at_ns;
}

}  // namespace penlore
