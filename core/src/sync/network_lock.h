// The cross-process network lock: an exclusive flock on
// .metadata/git-network.lock in the data directory.
//
// Each acquisition opens its own descriptor, and flock locks belong to the
// open file description, so the lock excludes other threads of this process
// as well as other processes. The wait is unbounded. The file's content is
// never read or written; it stays in place after use.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "sync/progress.h"
#include "utils/unique_fd.h"

namespace penlore {

// A held lock; released (unlocked and closed) when destroyed.
class NetworkLock {
 public:
  explicit NetworkLock(UniqueFd fd) : fd_(std::move(fd)) {}
  NetworkLock(NetworkLock&&) noexcept = default;
  NetworkLock& operator=(NetworkLock&&) noexcept = default;
  ~NetworkLock();

 private:
  UniqueFd fd_;
};

// Creates .metadata when missing, opens (never truncates) the lock file and
// waits for the exclusive lock. Nothing when the file cannot be opened or
// locked.
std::optional<NetworkLock> acquire_network_lock(const std::filesystem::path& repo);

inline constexpr const char* kNetworkLockWarning =
    "Warning: could not acquire .metadata/git-network.lock; remote git operations may race "
    "with other processes.";

// Runs `operation` while holding the lock. When the lock cannot be taken the
// warning line is printed and the operation runs anyway, unlocked.
template <typename Operation>
auto with_network_lock(const std::filesystem::path& repo, Operation&& operation) {
  std::optional<NetworkLock> lock = acquire_network_lock(repo);
  if (!lock) print_sync_line(kNetworkLockWarning);
  return operation();
}

}  // namespace penlore
