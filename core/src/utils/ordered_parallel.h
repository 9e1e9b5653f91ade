// Runs `produce(i)` for i in [0, count) on several worker threads and hands
// the results to `consume(i, result)` on the calling thread strictly in index
// order. Items go in batches of `batch`: the workers produce a whole batch,
// then the caller consumes it, which bounds memory when a result is large and
// keeps the threads from meeting more than once per batch (a hand-off per
// item costs a wake-up, which on a busy machine waits for a free core).
// `consume` returns false to stop early: no further results are consumed
// and no further batch is produced.
//
// `produce` runs concurrently with itself, so it must only read shared state;
// `consume` runs on the calling thread alone, never during `produce`.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <system_error>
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
void for_each_ordered(size_t count, size_t threads, size_t batch, Produce produce,
                      Consume consume) {
  using R = decltype(produce(size_t{0}));
  batch = std::max<size_t>(batch, 1);
  std::vector<std::optional<R>> slots;
  for (size_t first = 0; first < count; first += batch) {
    const size_t size = std::min(batch, count - first);
    slots.clear();
    slots.resize(size);
    const size_t workers = std::min(threads, size);
    if (workers <= 1) {
      for (size_t i = 0; i < size; ++i) slots[i].emplace(produce(first + i));
    } else {
      std::atomic<size_t> next{0};
      auto work = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < size;) {
          slots[i].emplace(produce(first + i));
        }
      };
      std::vector<std::thread> pool;
      pool.reserve(workers - 1);
      for (size_t t = 1; t < workers; ++t) {
        try {
          pool.emplace_back(work);
        } catch (const std::system_error&) {
          break;  // no more threads to be had: the others share the batch
        }
      }
      work();
      for (auto& thread : pool) thread.join();
    }
    for (size_t i = 0; i < size; ++i) {
      if (!consume(first + i, std::move(*slots[i]))) return;
    }
  }
}

}  // namespace penlore
