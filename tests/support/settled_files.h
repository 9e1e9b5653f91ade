// Test support: waiting until the files of a folder count as settled for the
// working-tree scan (sync/working_tree/working_tree_scan.h), which writes stat data back
// only for a file last changed before the scan began, by the coarse clock
// file times are taken from. A copy made right before a scan may share that
// clock's tick; the wait lasts at most one tick.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <thread>

namespace penlore::testing {

inline bool later_time(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Until the coarse clock has passed every change time below `dir`.
inline void wait_until_files_settled(const std::filesystem::path& dir) {
  timespec newest{};
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat info;
    if (::lstat(item.path().c_str(), &info) == 0 && later_time(info.st_ctim, newest)) {
      newest = info.st_ctim;
    }
  }
  timespec now{};
  while (::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && !later_time(now, newest)) {
    std::this_thread::yield();
  }
}

}  // namespace penlore::testing
