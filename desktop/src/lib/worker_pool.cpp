/*
 * Runs jobs on detached threads that share one queue and its counters under one mutex. A submit
 * counts the job as background work before queueing it, starts a thread when too few are idle, and
 * wakes one; a thread runs each job without the lock, then uncounts it.
 */
#include "lib/worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace penlore {
namespace {

struct QueuedJob {
  std::uint64_t id;
  PoolJob job;
};

class WorkerPool {
 public:
  std::uint64_t submit(PoolJob job) {
    std::uint64_t id = next_id_.fetch_add(1) + 1;
    background_work_started();
    bool start_thread = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({id, std::move(job)});
      // A woken thread stays in idle_ until it has the lock again, so idle threads are weighed
      // against all queued jobs: one idle and two queued gives 1 < 2, and another thread starts.
      if (idle_ < static_cast<int>(queue_.size()) && threads_ < kMaxWorkerThreads) {
        ++threads_;
        start_thread = true;
      }
    }
    if (start_thread) {
      try {
        std::thread([this] { work(); }).detach();
      } catch (const std::system_error&) {
        std::lock_guard lock(mutex_);
        --threads_;
        // The job stays queued for a thread that exists or comes later.
      }
    }
    ready_.notify_one();
    return id;
  }

  int thread_count() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      // The queue is checked before sleeping, so a thread back from a job takes the next one at
      // once.
      bool got = ready_.wait_for(lock, kWorkerIdleTime, [this] { return !queue_.empty(); });
      --idle_;
      if (!got) {
        --threads_;
        return;
      }
      QueuedJob next = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run_one(next);
      lock.lock();
    }
  }

  static void run_one(QueuedJob& queued) {
    const std::uint64_t id = queued.id;
    auto panic = guard_panics("task " + std::to_string(id), [&] { queued.job.run(id); });
    if (panic && queued.job.on_panic) {
      guard_panics("task " + std::to_string(id), [&] { queued.job.on_panic(id, *panic); });
    }
    // Reached even when both callbacks throw, as each runs guarded; otherwise
    // wait_for_background_work would keep waiting for this job.
    background_work_finished();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<QueuedJob> queue_;
  int threads_ = 0;
  int idle_ = 0;
  std::atomic<std::uint64_t> next_id_{0};
};

WorkerPool& pool() {
  // Never destroyed: its detached threads may outlive static destruction.
  static auto* instance = new WorkerPool();
  return *instance;
}

}  // namespace

std::uint64_t submit_to_pool(PoolJob job) { return pool().submit(std::move(job)); }

int pool_thread_count() { return pool().thread_count(); }

}  // namespace penlore
