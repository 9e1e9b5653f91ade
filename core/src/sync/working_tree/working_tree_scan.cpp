#include "sync/working_tree/working_tree_scan.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "sync/git/git2_handles.h"
#include "utils/ordered_parallel.h"
#include "utils/unique_fd.h"

namespace penlore {
namespace {

// Index entries stat-checked by one task: large enough that a task's folder
// handles are reused, small enough that one large folder is shared out.
constexpr size_t kEntriesPerTask = 512;
// Below this many entries one thread is quicker than starting others.
constexpr size_t kParallelFrom = 2048;

std::string_view folder_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::atomic<void (*)()> g_working_tree_scan_hook{nullptr};

bool plain_entry(const git_index_entry& entry) {
  return GIT_INDEX_ENTRY_STAGE(&entry) == 0 &&
         !(entry.flags_extended & (GIT_INDEX_ENTRY_INTENT_TO_ADD | GIT_INDEX_ENTRY_SKIP_WORKTREE));
}

bool same_time(const git_index_time& kept, const timespec& now, bool nanoseconds) {
  return kept.seconds == static_cast<int32_t>(now.tv_sec) &&
         (!nanoseconds || kept.nanoseconds == static_cast<uint32_t>(now.tv_nsec));
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// How an entry's stat data compare with its file's, as the status compares
// them (the device is not compared: the library does not keep it).
enum class StatMatch {
  same,     // they describe the file
  stale,    // kind, mode and size agree, times, inode or owner do not: only the content tells
  changed,  // another kind, mode or size: the file changed
};

StatMatch match_stat(const git_index_entry& entry, const struct stat& now, const StatRules& rules) {
  if (S_ISREG(now.st_mode)) {
    if (entry.mode != GIT_FILEMODE_BLOB && entry.mode != GIT_FILEMODE_BLOB_EXECUTABLE) {
      return StatMatch::changed;
    }
    const uint32_t mode =
        (now.st_mode & S_IXUSR) ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
    if (rules.trust_filemode && entry.mode != mode) return StatMatch::changed;
  } else if (S_ISLNK(now.st_mode)) {
    if (entry.mode != GIT_FILEMODE_LINK) return StatMatch::changed;
  } else {
    return StatMatch::changed;
  }
  if (entry.file_size != static_cast<uint32_t>(now.st_size)) return StatMatch::changed;
  const bool same = same_time(entry.mtime, now.st_mtim, rules.nanoseconds) &&
                    (!rules.trust_ctime || same_time(entry.ctime, now.st_ctim, rules.nanoseconds)) &&
                    entry.ino == static_cast<uint32_t>(now.st_ino) && entry.uid == now.st_uid &&
                    entry.gid == now.st_gid;
  return same ? StatMatch::same : StatMatch::stale;
}

// `entry` with the stat data of `now`, as the status would write them.
git_index_entry with_stat_data(const git_index_entry& entry, const struct stat& now) {
  git_index_entry refreshed = entry;
  refreshed.ctime = {static_cast<int32_t>(now.st_ctim.tv_sec),
                     static_cast<uint32_t>(now.st_ctim.tv_nsec)};
  refreshed.mtime = {static_cast<int32_t>(now.st_mtim.tv_sec),
                     static_cast<uint32_t>(now.st_mtim.tv_nsec)};
  refreshed.dev = static_cast<uint32_t>(now.st_dev);
  refreshed.ino = static_cast<uint32_t>(now.st_ino);
  refreshed.uid = now.st_uid;
  refreshed.gid = now.st_gid;
  // Its blob is known to be in the file: not racily clean when the index
  // is written.
  refreshed.flags_extended |= GIT_INDEX_ENTRY_UPTODATE;
  return refreshed;
}

// Whether the first `size` bytes read from `fd` make the blob `id`. Bytes
// after them (a file that grew since its stat data were taken) are not
// read: those stat data, written back, no longer match the file.
bool holds_blob(int fd, uint64_t size, const git_oid& id) {
  // One fetched algorithm for the process and one context per thread: the
  // implicit fetch of EVP_sha1() takes a global lock on every call.
  static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> sha1(
      EVP_MD_fetch(nullptr, "SHA1", nullptr), &EVP_MD_free);
  thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(
      EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  thread_local std::vector<char> buffer(64 * 1024);
  if (!sha1 || !ctx || !EVP_DigestInit_ex2(ctx.get(), sha1.get(), nullptr)) return false;
  const std::string header = "blob " + std::to_string(size);
  if (!EVP_DigestUpdate(ctx.get(), header.c_str(), header.size() + 1)) return false;
  for (uint64_t left = size; left > 0;) {
    const ssize_t got = ::read(fd, buffer.data(), std::min<uint64_t>(left, buffer.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got))) {
      return false;
    }
    left -= static_cast<uint64_t>(got);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  return EVP_DigestFinal_ex(ctx.get(), digest, &length) && length == GIT_OID_RAWSZ &&
         std::memcmp(digest, id.id, GIT_OID_RAWSZ) == 0;
}

// Modified at or after the index was written: a change within the same
// tick leaves the stat data as they were, so only the content can tell.
bool racily_clean(const git_index_entry& entry, const timespec& index_mtime, bool nanoseconds) {
  const int32_t index_seconds = static_cast<int32_t>(index_mtime.tv_sec);
  if (entry.mtime.seconds != index_seconds) return entry.mtime.seconds > index_seconds;
  return !nanoseconds || entry.mtime.nanoseconds >= static_cast<uint32_t>(index_mtime.tv_nsec);
}

class Scan {
 public:
  Scan(const std::string& workdir, git_index* index, const StatRules& rules, timespec index_mtime,
       const FolderSnapshot::Enter& also_walk)
      : workdir_(workdir), rules_(rules), index_mtime_(index_mtime) {
    const size_t count = git_index_entrycount(index);
    entries_.reserve(count);
    paths_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const git_index_entry* entry = git_index_get_byindex(index, i);
      if (!entry) continue;
      entries_.push_back(entry);
      paths_.emplace_back(entry->path);
    }
    collect_folders();
    // One walk of the folders that hold tracked paths (and the caller's):
    // each entry's stat data are read once, as the folder is listed. Its
    // start is the clock file times are taken from: a write after it
    // leaves a time at or after it.
    std::string top = workdir_;
    if (!top.empty() && top.back() == '/') top.pop_back();
    walk_ = std::make_shared<const FolderSnapshot>(
        FolderSnapshot::take(top, [&](std::string_view rel) {
          return known_folders_.contains(rel) || (also_walk && also_walk(rel));
        }));
    began_ = walk_->began();
  }

  WorkingTreeScan run() {
    WorkingTreeScan scan = run_tasks();
    scan.walk = std::move(walk_);
    return scan;
  }

 private:
  WorkingTreeScan run_tasks() {
    const size_t stat_tasks = (entries_.size() + kEntriesPerTask - 1) / kEntriesPerTask;
    const size_t tasks = stat_tasks + folders_.size();
    const size_t threads = entries_.size() < kParallelFrom ? 1 : std::min(worker_threads(), tasks);
    std::vector<WorkingTreeScan> found(threads);
    std::atomic<size_t> next{0};
    auto work = [&](WorkingTreeScan& out) {
      for (size_t task; (task = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
        if (task < stat_tasks) {
          const size_t first = task * kEntriesPerTask;
          check_entries(first, std::min(first + kEntriesPerTask, entries_.size()), out);
        } else {
          list_folder(folders_[task - stat_tasks], out.paths);
        }
      }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
      try {
        pool.emplace_back(work, std::ref(found[t]));
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the others share the tasks
      }
    }
    work(found[0]);
    for (std::thread& thread : pool) thread.join();

    WorkingTreeScan scan;
    for (WorkingTreeScan& part : found) {
      std::move(part.paths.begin(), part.paths.end(), std::back_inserter(scan.paths));
      scan.refreshed.insert(scan.refreshed.end(), part.refreshed.begin(), part.refreshed.end());
    }
    return scan;
  }

  // Every folder that holds a tracked path, at any depth, "" (the top)
  // first. The entries are sorted, so a folder's paths follow each other.
  void collect_folders() {
    folders_.emplace_back();
    known_folders_.insert(std::string_view());
    std::string_view previous;
    for (std::string_view path : paths_) {
      const std::string_view folder = folder_of(path);
      if (folder == previous) continue;
      previous = folder;
      for (std::string_view f = folder; !f.empty() && known_folders_.insert(f).second;
           f = folder_of(f)) {
        folders_.push_back(f);
      }
    }
  }

  // Entries [first, last): each whose stat data no longer match its file,
  // or that may have changed unseen, or that is not a plain stage-0 entry;
  // those whose stale stat data their content settles are refreshed.
  void check_entries(size_t first, size_t last, WorkingTreeScan& out) const {
    for (size_t i = first; i < last; ++i) {
      const git_index_entry& entry = *entries_[i];
      const std::string_view path = paths_[i];
      if (!plain_entry(entry)) {
        out.paths.emplace_back(path);
        continue;
      }
      // Gone, or in a folder that could not be listed: the status looks.
      const FolderSnapshot::Entry* walked = walk_->at(path);
      if (!walked) {
        out.paths.emplace_back(path);
        continue;
      }
      const struct stat& now = walked->info;
      if (entry.mode == GIT_FILEMODE_COMMIT) {
        // A submodule: the status leaves it out unless it is no folder now.
        if (!S_ISDIR(now.st_mode)) out.paths.emplace_back(path);
        continue;
      }
      if (S_ISDIR(now.st_mode)) {
        out.paths.push_back(std::string(path) + '/');
        continue;
      }
      switch (match_stat(entry, now, rules_)) {
        case StatMatch::same:
          if (racily_clean(entry, index_mtime_, rules_.nanoseconds)) out.paths.emplace_back(path);
          break;
        case StatMatch::stale:
          // The stat data the entry keeps are not what the content is
          // compared with: racily clean or not, the hash decides.
          if (settled(now) && holds_entry_blob(workdir_ + entry.path, entry, now)) {
            out.refreshed.push_back(with_stat_data(entry, now));
          } else {
            out.paths.emplace_back(path);
          }
          break;
        case StatMatch::changed:
          out.paths.emplace_back(path);
          break;
      }
    }
  }

  // Last modified (and changed, where change times count) before the scan
  // began: any later write leaves other times than these.
  bool settled(const struct stat& now) const {
    return before(now.st_mtim, began_) && (!rules_.trust_ctime || before(now.st_ctim, began_));
  }

  // The regular file at `path`, the one `now` describes, holds the entry's
  // blob.
  static bool holds_entry_blob(const std::string& path, const git_index_entry& entry,
                               const struct stat& now) {
    if (!S_ISREG(now.st_mode)) return false;  // a link: the status reads its target
    // Not blocking on a pipe put in the file's place since.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    return file.valid() && ::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
           opened.st_ino == now.st_ino && opened.st_dev == now.st_dev &&
           holds_blob(file.get(), static_cast<uint64_t>(now.st_size), entry.id);
  }

  // The names in `folder` that the index lacks, and tracked folders that are
  // no folder any more. A folder is named with a '/' after it: so the status
  // takes it as a whole.
  void list_folder(std::string_view folder, std::vector<std::string>& out) const {
    const std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
    // Gone or no folder now: the stat checks find each of its entries.
    const std::vector<FolderSnapshot::Entry>* listed = walk_->folder(folder);
    if (!listed) return;
    // The tracked paths below this folder.
    const auto begin = std::lower_bound(paths_.begin(), paths_.end(), std::string_view(prefix));
    const auto end = std::partition_point(
        begin, paths_.end(), [&](std::string_view path) { return path.starts_with(prefix); });
    std::string path = prefix;
    for (const FolderSnapshot::Entry& item : *listed) {
      const std::string_view name = item.name;
      if (folder.empty() && name == ".git") continue;
      path.resize(prefix.size());
      path.append(name);
      auto at = std::lower_bound(begin, end, std::string_view(path));
      if (at != end && *at == path) continue;  // a tracked file: its stat check tells
      path.push_back('/');
      at = std::lower_bound(at, end, std::string_view(path));
      const bool tracked_folder = at != end && at->starts_with(path);
      const bool folder_now = S_ISDIR(item.info.st_mode);
      if (tracked_folder && folder_now) continue;  // listed on its own
      if (!folder_now) path.pop_back();
      out.push_back(path);
    }
  }

  const std::string& workdir_;
  const StatRules rules_;
  const timespec index_mtime_;
  timespec began_{};
  std::vector<const git_index_entry*> entries_;
  std::vector<std::string_view> paths_;
  std::vector<std::string_view> folders_;
  std::unordered_set<std::string_view> known_folders_;
  std::shared_ptr<const FolderSnapshot> walk_;
};

}  // namespace

WorkingTreeScan scan_working_tree(const std::string& workdir, git_index* index,
                                  const StatRules& rules, timespec index_mtime,
                                  const FolderSnapshot::Enter& also_walk) {
  if (auto* hook = g_working_tree_scan_hook.load()) hook();
  return Scan(workdir, index, rules, index_mtime, also_walk).run();
}

Status refresh_index_entries(git_index* index, const std::vector<git_index_entry>& refreshed) {
  for (const git_index_entry& entry : refreshed) {
    if (int rc = git_index_add(index, &entry); rc < 0) return git2_error(rc);
  }
  if (int rc = git_index_write(index); rc < 0) return git2_error(rc);
  return ok_status();
}

void set_working_tree_scan_hook(void (*hook)()) { g_working_tree_scan_hook = hook; }

std::vector<std::string> unplain_index_entries(git_index* index) {
  std::vector<std::string> paths;
  const size_t count = git_index_entrycount(index);
  for (size_t i = 0; i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (entry && !plain_entry(*entry)) paths.emplace_back(entry->path);
  }
  return paths;
}

void candidate_pathspec(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

bool stat_data_vouch(const git_index_entry& entry, const struct stat& now, const StatRules& rules,
                     timespec index_mtime) {
  return plain_entry(entry) && match_stat(entry, now, rules) == StatMatch::same &&
         !racily_clean(entry, index_mtime, rules.nanoseconds);
}

StatRules stat_rules(git_repository* repo) {
  StatRules rules;
  rules.nanoseconds = (git_libgit2_features() & GIT_FEATURE_NSEC) != 0;
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) < 0) return rules;
  GitConfigPtr config(raw);
  int value = 0;
  if (git_config_get_bool(&value, config.get(), "core.trustctime") == 0) {
    rules.trust_ctime = value != 0;
  }
  if (git_config_get_bool(&value, config.get(), "core.filemode") == 0) {
    rules.trust_filemode = value != 0;
  }
  git_error_clear();
  return rules;
}

}  // namespace penlore
