// The GTK main thread: every GTK, WebKit and clipboard call runs there. Work
// from other threads is handed over through the default main context.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace penlore::gtk {

// Marks the calling thread as the main thread; called once before the loop.
void mark_main_thread();
bool on_main_thread();

// Runs `work` on the main thread: at once when called there, else queued.
void run_on_main(std::function<void()> work);

// Runs `work` on the main thread and waits for its value. Must not be called
// while the main thread waits for the caller.
template <typename F>
auto call_on_main(F work) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) return work();
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
  auto result = task->get_future();
  run_on_main([task] { (*task)(); });
  return result.get();
}

}  // namespace penlore::gtk
