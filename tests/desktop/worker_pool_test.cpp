#include "lib/worker_pool.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

namespace penlore {
namespace {
using namespace std::chrono_literals;

TEST(WorkerPoolTest, GrowsOnDemandSoBlockingJobsRunTogether) {
  // Each job waits until all of them have started: this ends only when the
  // pool gave every job its own thread.
  constexpr int kJobs = 8;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int finished = 0;
  std::set<std::uint64_t> ids;
  for (int i = 0; i < kJobs; ++i) {
    std::uint64_t id = submit_to_pool({[&](std::uint64_t) {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      changed.wait_for(lock, 60s, [&] { return started == kJobs; });
      ++finished;
      changed.notify_all();
    }, nullptr});
    ids.insert(id);
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 120s, [&] { return finished == kJobs; }));
  EXPECT_EQ(started, kJobs);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kJobs));
  EXPECT_GE(pool_thread_count(), kJobs);
  EXPECT_LE(pool_thread_count(), kMaxWorkerThreads);
}

}  // namespace
}  // namespace penlore
