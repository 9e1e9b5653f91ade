// Exclusive flocks on files in the data directory's .metadata folder, which
// serialise work across Penlore's processes (and threads: each acquisition
// opens its own descriptor, and flock locks belong to the open file
// description). The wait is unbounded; a process that dies releases its
// locks. The files' content is never read or written; they stay in place
// after use.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "storage/files/data_layout.h"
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

// Creates .metadata when missing (owner only), opens (never truncates) the
// lock file `file` there and waits for the exclusive lock. Nothing when the
// file cannot be opened or locked.
std::optional<MetadataLock> acquire_metadata_lock(const std::filesystem::path& repo,
                                                  MetadataFile file);

// The same without waiting: nothing when another holder has the lock.
std::optional<MetadataLock> try_acquire_metadata_lock(const std::filesystem::path& repo,
                                                      MetadataFile file);

}  // namespace penlore
