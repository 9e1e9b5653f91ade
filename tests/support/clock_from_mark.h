// Test support: a clock for a child process's time limit (run_process) that
// stands still until the child has shown that it runs by creating a file.
// A short limit then counts from there, so a slow start on a busy machine
// cannot use it up before the child has done anything.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace penlore::testing {

struct MarkClockState {
  std::filesystem::path mark;
  std::optional<std::chrono::steady_clock::time_point> first_read;
  std::optional<std::chrono::steady_clock::time_point> mark_seen;
};

inline MarkClockState& mark_clock_state() {
  static MarkClockState state;
  return state;
}

// The clock below stands still from its first reading until `mark` exists.
inline void start_clock_at_mark(const std::filesystem::path& mark) {
  mark_clock_state() = MarkClockState{mark, std::nullopt, std::nullopt};
}

inline std::chrono::steady_clock::time_point clock_from_mark() {
  using Clock = std::chrono::steady_clock;
  MarkClockState& state = mark_clock_state();
  const Clock::time_point now = Clock::now();
  if (!state.first_read) state.first_read = now;
  if (!state.mark_seen) {
    if (!std::filesystem::exists(state.mark)) return *state.first_read;
    state.mark_seen = now;
  }
  return *state.first_read + (now - *state.mark_seen);
}

}  // namespace penlore::testing
