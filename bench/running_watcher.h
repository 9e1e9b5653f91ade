// The file watcher of a data directory, started as the running application
// starts it, for benchmarks that measure commands beside it.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "lib/file_watcher.h"
#include "storage/index/index_keeper.h"

namespace penlore::bench {

class RunningWatcher {
 public:
  // Returns once the watcher's watches are in place (it is then the index's
  // keeper, and its start-up pass runs in the background), or with
  // `until_armed` once that pass has ended. `when_watching`, `after_arming`:
  // what the application does once the watches are in place and once the
  // pass armed the keeper (none: nothing).
  explicit RunningWatcher(const std::filesystem::path& root, bool until_armed = false,
                          std::function<void(const std::filesystem::path&)> after_arming = {},
                          std::function<void(const std::filesystem::path&)> when_watching = {}) {
    WatcherOptions options;
    options.after_arming = std::move(after_arming);
    options.when_watching = std::move(when_watching);
    options.stop = stop_;
    options.on_arming_ended = [ended = ended_] { ended->store(true); };
    thread_ = std::thread([root, options] { watch_storage_root(root, nullptr, options); });
    while (!find_index_keeper(root)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (until_armed && !ended_->load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~RunningWatcher() {
    stop_->store(true);
    thread_.join();
  }
  RunningWatcher(const RunningWatcher&) = delete;
  RunningWatcher& operator=(const RunningWatcher&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace penlore::bench
