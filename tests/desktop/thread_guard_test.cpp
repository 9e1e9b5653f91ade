/*
 * Checks that run_joined_with_stack runs its body on another thread with at least the requested
 * stack, returns only once the body has ended, and answers panicked with a crash log when an
 * exception escapes.
 */
#include "lib/thread_guard.h"

#include <pthread.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "logs/crash_logs.h"
#include "temp_home.h"

namespace penlore {
namespace {

constexpr std::size_t kEightMiB = 8 * 1024 * 1024;

// When the attribute query fails the size stays 0, so the comparison with kEightMiB fails instead
// of reading an unset value.
std::size_t current_stack_size() {
  pthread_attr_t attr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

TEST(JoinedThreadTest, RunsTheBodyOnItsOwnLargeStackAndWaits) {
  std::size_t stack = 0;
  pthread_t caller = pthread_self();
  bool other_thread = false;
  EXPECT_EQ(run_joined_with_stack(kEightMiB, "context", [&] {
              // Writing to the caller's locals needs no lock, because the caller reads them only
              // after the join.
              stack = current_stack_size();
              other_thread = !pthread_equal(caller, pthread_self());
            }),
            JoinedRun::finished);
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, kEightMiB);
}

TEST(JoinedThreadTest, APanickingBodyIsReportedWithItsCrashLog) {
  testing::TempHome home;
  EXPECT_EQ(run_joined_with_stack(kEightMiB, "context",
                                  [] { throw std::logic_error("context broke"); }),
            JoinedRun::panicked);
  auto logs = get_crash_logs();
  ASSERT_TRUE(logs.ok());
  ASSERT_EQ(logs->size(), 1u);
  EXPECT_NE(logs->front().content.find("context broke"), std::string::npos);
}

}  // namespace
}  // namespace penlore
