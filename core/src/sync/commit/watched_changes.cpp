#include "sync/commit/watched_changes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "storage/files/git_folder.h"
#include "storage/files/metadata_lock.h"
#include "storage/index/index_keeper.h"
#include "sync/git/git2_handles.h"
#include "sync/git/network_lock.h"
#include "sync/commit/timestamp_pass.h"
#include "utils/home.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

std::string index_file_of(const fs::path& repo) { return (git_dir_of(repo) / "index").native(); }

// The metadata of an ignore source, a link followed (a configuration kept
// elsewhere and linked in is common); none when there is no such file.
struct SourceStamp {
  std::string path;
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const SourceStamp& other) const {
    return path == other.path && present == other.present && device == other.device &&
           inode == other.inode && size == other.size && mtime.tv_sec == other.mtime.tv_sec &&
           mtime.tv_nsec == other.mtime.tv_nsec && ctime.tv_sec == other.ctime.tv_sec &&
           ctime.tv_nsec == other.ctime.tv_nsec;
  }
};

SourceStamp source_stamp(std::string path) {
  SourceStamp stamp{std::move(path)};
  struct stat info;
  if (::stat(stamp.path.c_str(), &info) == 0) {
    stamp.present = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.mtime = info.st_mtim;
    stamp.ctime = info.st_ctim;
  }
  return stamp;
}

// The ignore rules that lie outside the working tree, where the watcher
// sees nothing: the repository's exclude file, the user's global ignore
// file, and the configuration files that may name another one.
std::vector<SourceStamp> ignore_source_stamps(const fs::path& repo) {
  const fs::path common_dir = git_common_dir_of(repo);
  std::vector<std::string> files = {(common_dir / "info" / "exclude").native(),
                                    (common_dir / "config").native(),
                                    (git_dir_of(repo) / "config.worktree").native(),
                                    "/etc/gitconfig"};
  fs::path config_home;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config_home = xdg;
  if (auto home = home_dir()) {
    files.push_back((*home / ".gitconfig").native());
    if (config_home.empty()) config_home = *home / ".config";
  }
  if (!config_home.empty()) {
    files.push_back((config_home / "git" / "config").native());
    files.push_back((config_home / "git" / "ignore").native());
  }
  if (auto opened = git2_open(repo.string())) {
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, opened->get()) == 0) {
      GitConfigPtr config(raw);
      git_buf named = GIT_BUF_INIT;
      if (git_config_get_path(&named, config.get(), "core.excludesfile") == 0 && named.ptr) {
        files.emplace_back(named.ptr);
      }
      git_buf_dispose(&named);
    }
    git_error_clear();
  }
  std::vector<SourceStamp> stamps;
  stamps.reserve(files.size());
  for (std::string& file : files) stamps.push_back(source_stamp(std::move(file)));
  return stamps;
}

// A file of ignore rules in the working tree: a change of it may make any
// name below its folder tracked or ignored, whether the watcher saw it change
// or not.
bool is_ignore_rules_path(std::string_view rel) {
  return rel == ".gitignore" || rel.ends_with("/.gitignore");
}

// What this process's last commit of a repository was compared against:
// the index it left, and the ignore rules outside the working tree as they
// were when that commit asked git's status.
struct CommitBase {
  IndexStamp index;
  std::vector<SourceStamp> ignore_sources;
};

struct WrittenIndexes {
  std::mutex mutex;
  std::map<std::string, CommitBase> stamps;
  // The ignore sources as the commit under way found them (take_watched_changes).
  std::map<std::string, std::vector<SourceStamp>> pending_sources;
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
  // Read before the status runs: a rule changed meanwhile is seen by the
  // next commit.
  std::vector<SourceStamp> sources = ignore_source_stamps(repo);
  // Every change made before now is noted once the keeper caught up.
  (void)keeper->catch_up();
  IndexKeeper::ChangedPaths taken = keeper->take_changed_paths();
  WrittenIndexes& written = written_indexes();
  const std::lock_guard lock(written.mutex);
  const std::string key = key_of(repo);
  auto it = written.stamps.find(key);
  const bool same_sources = it != written.stamps.end() && it->second.ignore_sources == sources;
  written.pending_sources[key] = std::move(sources);
  if (!taken.complete || !same_sources) return std::nullopt;
  for (const std::string& path : taken.paths) {
    if (is_ignore_rules_path(path)) return std::nullopt;
  }
  // No index file at its usual place (a repository kept elsewhere): no
  // stamp tells who wrote it.
  const IndexStamp now = index_stamp(index_file_of(repo));
  if (now.size < 0 || !(it->second.index == now)) return std::nullopt;
  return std::move(taken.paths);
}

void commit_wrote_index(const fs::path& repo, const std::vector<std::string>& still) {
  {
    WrittenIndexes& written = written_indexes();
    const std::lock_guard lock(written.mutex);
    const std::string key = key_of(repo);
    auto pending = written.pending_sources.find(key);
    // Without a take (no watcher) nothing is compared against them.
    std::vector<SourceStamp> sources;
    if (pending != written.pending_sources.end()) {
      sources = std::move(pending->second);
      written.pending_sources.erase(pending);
    }
    written.stamps[key] = CommitBase{index_stamp(index_file_of(repo)), std::move(sources)};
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
  std::vector<SourceStamp> sources = ignore_source_stamps(repo);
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
  written.stamps[key_of(repo)] = CommitBase{candidates->stamp, std::move(sources)};
}

void commit_ended_unwritten(const fs::path& repo) {
  if (auto keeper = find_index_keeper(repo)) keeper->changed_paths_missed();
}

}  // namespace penlore
