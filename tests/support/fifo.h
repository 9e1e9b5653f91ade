// Test support: a FIFO with no writer, and a check that a call returns at
// once when handed one instead of waiting for a writer that never comes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <utility>

#include <gtest/gtest.h>

namespace penlore::testing {

inline void make_fifo(const std::filesystem::path& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Runs `call` on another thread and returns its value. When it is still
// running after a minute (blocked opening the FIFO), the FIFO is opened for
// writing and closed, which releases it, and the test fails.
template <typename Fn>
auto returns_promptly(const std::filesystem::path& fifo, Fn&& call) {
  auto running = std::async(std::launch::async, std::forward<Fn>(call));
  if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on the FIFO " << fifo;
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return running.get();
}

}  // namespace penlore::testing
