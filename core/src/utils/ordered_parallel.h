// Runs `produce(i)` for i in [0, count) on several worker threads and hands
// the results to `consume(i, result)` on the calling thread strictly in index
// order. At most `window` results wait unconsumed, which bounds memory when a
// result is large. `consume` returns false to stop early: no further results
// are consumed and the workers stop taking new items.
//
// `produce` runs concurrently with itself and with `consume`, so it must only
// read shared state; `consume` runs on the calling thread alone.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace penlore {

// A worker count for file work on this machine: the hardware threads,
// between 1 and `cap`.
inline size_t worker_threads(size_t cap = 8) {
  size_t hw = std::thread::hardware_concurrency();
  return std::clamp<size_t>(hw == 0 ? 1 : hw, 1, cap);
}

template <typename Produce, typename Consume>
void for_each_ordered(size_t count, size_t threads, size_t window, Produce produce,
                      Consume consume) {
  using R = decltype(produce(size_t{0}));
  if (threads <= 1 || count < 2) {
    for (size_t i = 0; i < count; ++i) {
      if (!consume(i, produce(i))) return;
    }
    return;
  }
  // Workers take runs of consecutive items, so that the threads meet on the
  // lock once per run rather than once per item.
  const size_t run = std::clamp<size_t>(count / (threads * 8), 1, 64);
  window = std::max(window, threads * run);

  std::mutex mutex;
  std::condition_variable ready;  // results were stored
  std::condition_variable space;  // the consumer moved on, or stop
  std::vector<std::optional<R>> slots(count);
  size_t next = 0;
  size_t consumed = 0;
  bool stop = false;

  auto worker = [&] {
    std::vector<R> results;
    for (;;) {
      size_t first;
      size_t last;
      {
        std::unique_lock lock(mutex);
        space.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count) return;
        first = next;
        last = std::min(count, first + run);
        next = last;
      }
      results.clear();
      for (size_t i = first; i < last; ++i) results.push_back(produce(i));
      {
        std::lock_guard lock(mutex);
        for (size_t i = first; i < last; ++i) slots[i].emplace(std::move(results[i - first]));
      }
      ready.notify_one();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (size_t t = 0; t < std::min(threads, count); ++t) pool.emplace_back(worker);

  for (size_t i = 0; i < count; ++i) {
    std::optional<R> result;
    bool wake_workers;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return slots[i].has_value(); });
      result = std::move(slots[i]);
      slots[i].reset();
      consumed = i + 1;
      wake_workers = consumed % run == 0;
    }
    if (wake_workers) space.notify_all();
    if (!consume(i, std::move(*result))) break;
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  space.notify_all();
  for (auto& thread : pool) thread.join();
}

}  // namespace penlore
