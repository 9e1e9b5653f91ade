/*
 * Waits for an exclusive flock on a file in .metadata and ties it to the returned object, whose
 * destruction unlocks it.
 */
#include "sync/network_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace penlore {

NetworkLock::~NetworkLock() {
  if (fd_.valid()) flock(fd_.get(), LOCK_UN);
}

std::optional<NetworkLock> acquire_network_lock(const std::filesystem::path& repo) {
  auto metadata = repo / ".metadata";
  // Bookkeeping of this folder may hold an access token: owner only.
  mkdir(metadata.c_str(), 0700);
  auto path = metadata / "git-network.lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::nullopt;
  int rc;
  // A signal can interrupt the wait, which then starts again; any other error ends it without a
  // lock.
  while ((rc = flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) return std::nullopt;
  return NetworkLock(std::move(fd));
}

}  // namespace penlore
