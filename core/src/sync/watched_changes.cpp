#include "sync/watched_changes.h"

#include <map>
#include <mutex>

#include "storage/files/metadata_lock.h"
#include "storage/index/index_keeper.h"
#include "sync/git2_handles.h"
#include "sync/network_lock.h"
#include "sync/timestamp_pass.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

std::string index_file_of(const fs::path& repo) { return (repo / ".git" / "index").native(); }

// The index as this process's last commit of each repository left it.
struct WrittenIndexes {
  std::mutex mutex;
  std::map<std::string, IndexStamp> stamps;
};

WrittenIndexes& written_indexes() {
  // Never destroyed: a commit thread may still end while the process exits.
  static auto* written = new WrittenIndexes();
  return *written;
}

std::string key_of(const fs::path& repo) { return repo.lexically_normal().native(); }

}  // namespace

std::optional<std::vector<std::string>> take_watched_changes(const fs::path& repo) {
  auto keeper = find_index_keeper(repo);
  if (!keeper) return std::nullopt;
  // Every change made before now is noted once the keeper caught up.
  (void)keeper->catch_up();
  IndexKeeper::ChangedPaths taken = keeper->take_changed_paths();
  if (!taken.complete) return std::nullopt;
  WrittenIndexes& written = written_indexes();
  const std::lock_guard lock(written.mutex);
  // No index file at its usual place (a repository kept elsewhere): no
  // stamp tells who wrote it.
  const IndexStamp now = index_stamp(index_file_of(repo));
  auto it = written.stamps.find(key_of(repo));
  if (now.size < 0 || it == written.stamps.end() || !(it->second == now)) return std::nullopt;
  return std::move(taken.paths);
}

void commit_wrote_index(const fs::path& repo, const std::vector<std::string>& still) {
  {
    WrittenIndexes& written = written_indexes();
    const std::lock_guard lock(written.mutex);
    written.stamps[key_of(repo)] = index_stamp(index_file_of(repo));
  }
  if (still.empty()) return;
  if (auto keeper = find_index_keeper(repo)) {
    for (const std::string& path : still) keeper->note_changed_path(path);
  }
}

void prime_watched_changes(const fs::path& repo) {
  auto keeper = find_index_keeper(repo);
  if (!keeper) return;
  // No commit meanwhile: it would take the paths this notes.
  std::optional<MetadataLock> commit_lock = acquire_metadata_lock(repo, kCommitLockFile);
  auto opened = git2_open(repo.string());
  if (!opened) return;
  (void)keeper->catch_up();
  // Every change from here on is noted; what differs already is found below.
  (void)keeper->take_changed_paths();
  auto candidates = working_tree_candidates(opened->get());
  if (!candidates || candidates->whole_status) {
    keeper->changed_paths_missed();
    return;
  }
  for (std::string& path : candidates->paths) keeper->note_changed_path(std::move(path));
  WrittenIndexes& written = written_indexes();
  const std::lock_guard lock(written.mutex);
  written.stamps[key_of(repo)] = candidates->stamp;
}

void commit_ended_unwritten(const fs::path& repo) {
  if (auto keeper = find_index_keeper(repo)) keeper->changed_paths_missed();
}

}  // namespace penlore
