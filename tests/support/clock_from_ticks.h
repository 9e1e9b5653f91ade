// Test support: a clock for a child process's time limit (run_process) that
// the child itself moves on, by appending bytes to a file: each byte is one
// step of `kTickStep`. Real time does not move it, so a test can say "the
// child worked for four limits" however busy the machine is, and takes only
// the real time of the work.
#pragma once

#include <chrono>
#include <filesystem>

namespace penlore::testing {

inline constexpr std::chrono::milliseconds kTickStep{100};

inline std::filesystem::path& tick_file() {
  static std::filesystem::path file;
  return file;
}

// The clock below reads `file`, which need not exist yet.
inline void start_clock_at_ticks(const std::filesystem::path& file) { tick_file() = file; }

inline std::chrono::steady_clock::time_point clock_from_ticks() {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(tick_file(), ec);
  return std::chrono::steady_clock::time_point{} + kTickStep * (ec ? 0 : bytes);
}

}  // namespace penlore::testing
