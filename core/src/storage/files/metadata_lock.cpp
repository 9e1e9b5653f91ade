/*
 * Takes exclusive flocks on files in the metadata folder: both entry points differ only in the
 * flock operation they pass to one helper, which hands the locked descriptor to the returned
 * object.
 */
#include "storage/files/metadata_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace penlore {

MetadataLock::~MetadataLock() {
  // A moved-from lock holds no descriptor and has nothing to release.
  if (fd_.valid()) flock(fd_.get(), LOCK_UN);
}

namespace {

std::optional<MetadataLock> lock_metadata_file(const std::filesystem::path& repo, MetadataFile file,
                                               int operation) {
  // Bookkeeping of this folder may hold an access token: owner only.
  mkdir((repo / kMetadataFolder).c_str(), 0700);
  const std::filesystem::path path = metadata_path(repo, file);
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::nullopt;
  int rc;
  // A signal that interrupts the wait starts it again; LOCK_NB on a held lock fails with
  // EWOULDBLOCK and leaves the loop.
  while ((rc = flock(fd.get(), operation)) != 0 && errno == EINTR) {
  }
  if (rc != 0) return std::nullopt;
  return MetadataLock(std::move(fd));
}

}  // namespace

std::optional<MetadataLock> acquire_metadata_lock(const std::filesystem::path& repo,
                                                  MetadataFile file) {
  return lock_metadata_file(repo, file, LOCK_EX);
}

std::optional<MetadataLock> try_acquire_metadata_lock(const std::filesystem::path& repo,
                                                      MetadataFile file) {
  return lock_metadata_file(repo, file, LOCK_EX | LOCK_NB);
}

}  // namespace penlore
