// A real file watcher (lib/file_watcher.h) on a data directory, on a thread
// of its own, and the barrier that tells when it has handled every change
// made before: a marker file written after them. Header-only: the desktop
// tests include it, the core tests have no watcher.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "lib/file_watcher.h"
#include "storage/index/index_keeper.h"
#include "temp_home.h"

namespace penlore::testing {

class RunningWatcher {
 public:
  // Starts the watcher and returns once it is up: once it reports a file
  // written after it started. `clock`, when set, is its throttle's clock.
  // The keeper is not armed in the background: no full pass writes rows
  // behind the test's back.
  void start(const std::filesystem::path& dir, AppHandle app,
             std::function<std::chrono::steady_clock::time_point()> clock = {}) {
    dir_ = dir;
    WatcherOptions options;
    options.arm_in_background = false;
    if (clock) options.clock = std::move(clock);
    options.on_path_handled = [this](const std::filesystem::path& path) {
      std::lock_guard lock(mutex_);
      handled_.insert(path);
      changed_.notify_all();
    };
    options.stop = stop_;
    thread_ = std::thread([dir, app = std::move(app), options] { watch_storage_root(dir, app, options); });
    for (int i = 0; i < 1200 && !settle(std::chrono::milliseconds(50)); ++i) {
    }
  }

  // Ends the watcher's loop and waits for its thread.
  void stop() {
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
  }

  ~RunningWatcher() { stop(); }

  // Writes a marker file and waits until the watcher has handled it, and so
  // every change made before it, and has written what it handled: a reader
  // that does not wait for the keeper (the quick search) then finds it.
  bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const std::filesystem::path marker = dir_ / ("marker-" + std::to_string(++markers_));
    write_file(marker, "");
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, timeout, [&] { return handled_.count(marker) > 0; })) {
        return false;
      }
    }
    // The marker is reported while its batch is being handled, under the
    // keeper's lock.
    if (auto keeper = find_index_keeper(dir_)) (void)keeper->lock();
    return true;
  }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::filesystem::path> handled_;
  int markers_ = 0;
};

}  // namespace penlore::testing
