/*
 * Keeps a process-wide, mutex-guarded list of claimed paths and decides whether a change seen on
 * disk is the producer's own. A claim starts as pending or as a removal; sealing a pending one
 * records what lstat reports for the path at that moment. Each later question compares the disk
 * with the claim, and a mismatch drops it. Claiming must therefore come before the file work, and
 * sealing after the last write.
 */
#include "lib/announced_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace penlore {
namespace fs = std::filesystem;

namespace {

enum class ClaimKind { pending, sealed, removal };

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool folder = false;
  off_t size = 0;
  std::int64_t mtime_ns = 0;

  bool operator==(const Identity&) const = default;
};

struct Claim {
  std::string path;
  ClaimKind kind = ClaimKind::pending;
  Identity identity;
};

// A folder's size and time change with every file put into it: it is known
// by its inode alone.
std::optional<Identity> identity_of(const std::string& path) {
  struct stat info;
  // lstat describes a link itself and not its target, so even a dangling link has an identity.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  // For a folder, size and time stay 0 in every identity, so equality comes down to device, inode
  // and kind.
  Identity id{info.st_dev, info.st_ino, S_ISDIR(info.st_mode), 0, 0};
  if (!id.folder) {
    id.size = info.st_size;
    // Seconds and nanoseconds join into one number: 2 s and 5 ns give 2000000005.
    id.mtime_ns = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  }
  return id;
}

class AnnouncedFiles {
 public:
  void put(const fs::path& path, ClaimKind kind, Identity identity = {}) {
    std::lock_guard lock(mutex_);
    // Dropping an earlier claim first keeps one claim per path and moves a renewed one to the
    // newest end.
    erase(path.native());
    claims_.push_back(Claim{path.native(), kind, identity});
    // When 256 claims are held, adding another removes the one at the front.
    if (claims_.size() > kMaxAnnouncedFiles) claims_.erase(claims_.begin());
  }

  void seal(const fs::path& path) {
    const std::optional<Identity> identity = identity_of(path.native());
    std::lock_guard lock(mutex_);
    Claim* claim = find(path.native());
    // The claim may have been spent or pushed out since it was made; sealing does not bring it
    // back, and the change is announced as usual.
    if (!claim) return;
    if (!identity) {
      erase(path.native());
      return;
    }
    claim->kind = ClaimKind::sealed;
    claim->identity = *identity;
  }

  void release(const fs::path& path) {
    std::lock_guard lock(mutex_);
    erase(path.native());
  }

  // A yes leaves the claim in place, because one write can raise several events for the same path.
  bool is_own(const fs::path& path, bool removed) {
    std::lock_guard lock(mutex_);
    Claim* claim = find(path.native());
    if (!claim) return false;
    bool own = false;
    switch (claim->kind) {
      case ClaimKind::pending:
        // Still being written, or given back after a failed write.
        return true;
      case ClaimKind::removal:
        own = removed && !identity_of(claim->path);
        if (own) return true;
        break;
      case ClaimKind::sealed:
        // A path that cannot be read gives an empty optional, which never equals the stored
        // identity.
        own = !removed && identity_of(claim->path) == claim->identity;
        if (own) return true;
        break;
    }
    // The file is no longer what the producer left: the claim is spent.
    erase(path.native());
    return false;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    claims_.clear();
  }

 private:
  // The pointer leads into the vector: use it only under the lock and before the next insertion or
  // erasure.
  Claim* find(const std::string& path) {
    auto it = std::find_if(claims_.begin(), claims_.end(),
                           [&](const Claim& c) { return c.path == path; });
    return it == claims_.end() ? nullptr : &*it;
  }
  void erase(const std::string& path) {
    std::erase_if(claims_, [&](const Claim& c) { return c.path == path; });
  }

  std::mutex mutex_;
  // Oldest first; at most kMaxAnnouncedFiles.
  std::vector<Claim> claims_;
};

AnnouncedFiles& table() {
  static AnnouncedFiles files;
  return files;
}

}  // namespace

void claim_announced_file(const fs::path& path) { table().put(path, ClaimKind::pending); }
void seal_announced_file(const fs::path& path) { table().seal(path); }
void release_announced_file(const fs::path& path) { table().release(path); }
void claim_announced_removal(const fs::path& path) { table().put(path, ClaimKind::removal); }
bool is_announced_change(const fs::path& path, bool removed) {
  return table().is_own(path, removed);
}
void clear_announced_files() { table().clear(); }

}  // namespace penlore
