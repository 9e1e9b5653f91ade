// Test support: tells whether some thread or process waits for an flock on a
// file, or a helper process has left its start mark, so that tests of
// serialised operations need no timing guesses.
// Header-only so that any test program can include it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace penlore::testing {

// True once some process waits for an flock on `file` (a "->" line in
// /proc/locks naming the file's inode); false as soon as `settled` (when
// given) answers true, as when the process that should wait has ended
// instead, or after a minute, a bound that only a failing test reaches.
inline bool someone_waits_for(const std::filesystem::path& file,
                              const std::function<bool()>& settled = nullptr) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < give_up) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
        return true;
      }
    }
    if (settled && settled()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// True once `file` exists; false after a minute, a bound that only a failing
// test reaches (a helper process that never started).
inline bool file_appears(const std::filesystem::path& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace penlore::testing
