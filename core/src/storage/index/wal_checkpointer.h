// Checkpoints of the write-ahead log on a thread of their own while one
// connection writes a long run of commits (a first index): the writer only
// appends to the log, and the copying of its pages into the database file
// happens beside it instead of inside every thousandth-page commit.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "storage/index/sqlite.h"

namespace penlore {

class WalCheckpointer {
 public:
  // Turns the writer's automatic checkpoints off and starts the thread, with
  // a connection of its own to the writer's file. When either cannot be
  // had, the writer keeps checkpointing itself.
  explicit WalCheckpointer(SqliteDb& writer);
  // Stops the thread and gives the writer its automatic checkpoints back.
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

 private:
  void run();

  SqliteDb& writer_;
  SqliteDb own_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::optional<int> writer_pages_;  // the writer's setting, restored at the end
  std::thread thread_;
};

}  // namespace penlore
