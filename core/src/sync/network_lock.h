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
#include "sync/stale_locks.h"
#include "utils/unique_fd.h"

namespace penlore {

// A held exclusive flock on a file in .metadata; released (unlocked and
// closed) when destroyed.
class MetadataLock {
 public:
  explicit MetadataLock(UniqueFd fd) : fd_(std::move(fd)) {}
  MetadataLock(MetadataLock&&) noexcept = default;
  MetadataLock& operator=(MetadataLock&&) noexcept = default;
  ~MetadataLock();

 private:
  UniqueFd fd_;
};

using NetworkLock = MetadataLock;

// The lock every local commit holds while it stages and commits
// (commit_sync.h): held by nobody means no commit of any Penlore process is
// writing git's index or references.
inline constexpr const char* kCommitLockFile = "commit.lock";

// The same without waiting: nothing when another holder has the lock.
std::optional<MetadataLock> try_acquire_metadata_lock(const std::filesystem::path& repo,
                                                      const char* file_name);

// Creates .metadata when missing (owner only), opens (never truncates)
// `.metadata/<file_name>` and waits for the exclusive lock. Nothing when the
// file cannot be opened or locked.
std::optional<MetadataLock> acquire_metadata_lock(const std::filesystem::path& repo,
                                                  const char* file_name);

inline std::optional<NetworkLock> acquire_network_lock(const std::filesystem::path& repo) {
  return acquire_metadata_lock(repo, "git-network.lock");
}

inline constexpr const char* kNetworkLockWarning =
    "Warning: could not acquire .metadata/git-network.lock; remote git operations may race "
    "with other processes.";

// Runs `operation` while holding the lock; git's lock files that a killed
// run left behind are cleared first (stale_locks.h). When the lock cannot be
// taken the warning line is printed and the operation runs anyway, unlocked.
template <typename Operation>
auto with_network_lock(const std::filesystem::path& repo, Operation&& operation) {
  std::optional<NetworkLock> lock = acquire_network_lock(repo);
  if (lock) {
    clear_stale_git_locks(repo);
  } else {
    print_sync_line(kNetworkLockWarning);
  }
  return operation();
}

}  // namespace penlore
