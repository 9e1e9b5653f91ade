// Test support: tells whether some thread or process waits for an flock on a
// file, so that tests of serialised operations need no timing guesses.
// Header-only so that any test program can include it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace penlore::testing {

// True once some process waits for an flock on `file` (a "->" line in
// /proc/locks naming the file's inode); false after about five seconds.
inline bool someone_waits_for(const std::filesystem::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (int i = 0; i < 500; ++i) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace penlore::testing
