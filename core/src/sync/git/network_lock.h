// The cross-process network lock: an exclusive flock on
// .metadata/git-network.lock in the data directory (a metadata lock, which
// excludes other threads of this process as well as other processes).
#pragma once

#include <filesystem>
#include <optional>

#include "storage/files/metadata_lock.h"
#include "sync/progress.h"
#include "sync/git/stale_locks.h"

namespace penlore {

using NetworkLock = MetadataLock;

// The lock every local commit holds while it stages and commits
// (commit_sync.h): held by nobody means no commit of any Penlore process is
// writing git's index or references.
inline constexpr MetadataFile kCommitLockFile = MetadataFile::commit_lock;

inline std::optional<NetworkLock> acquire_network_lock(const std::filesystem::path& repo) {
  return acquire_metadata_lock(repo, MetadataFile::network_lock);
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
