#include "lib/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/announced_files.h"
#include "lib/thread_guard.h"
#include "lib/thread_priority.h"
#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_upkeep.h"
#include "utils/folder_walk.h"
#include "utils/unique_fd.h"
#include "utils/walk_cache.h"

namespace penlore {
namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_watcher_running{false};

constexpr uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_ONLYDIR;
// The data directory itself also reports its own move and removal.
constexpr uint32_t kRootMask = kWatchMask | IN_MOVE_SELF | IN_DELETE_SELF;
// How long the arming thread waits before it tries again after giving way.
constexpr std::chrono::milliseconds kArmingRetry{250};

// The folder at `path` itself (not followed): device and inode, or nothing.
std::optional<std::pair<dev_t, ino_t>> folder_identity(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

bool is_skipped_name(std::string_view name) { return name == ".git" || name == kMetadataFolder; }
bool is_skipped_name(const fs::path& name) { return is_skipped_name(std::string_view(name.native())); }

// The path below `dir`, or nothing when it is not below it.
std::optional<fs::path> relative_below(const fs::path& path, const fs::path& dir) {
  fs::path rel = path.lexically_relative(dir);
  if (rel.empty() || rel == ".") return std::nullopt;
  if (*rel.begin() == "..") return std::nullopt;
  return rel;
}

struct Change {
  fs::path path;
  bool removed = false;
  // A folder that went away with its files.
  bool folder = false;
};

// One index connection for a batch of changes, opened at its first write,
// and the changes' file writes grouped in transactions of up to
// `kChangesPerCommit`. A data directory that went away (removed by hand)
// must not be created again by opening its index.
class BatchIndex {
 public:
  static constexpr int kChangesPerCommit = 256;

  explicit BatchIndex(const fs::path& dir) : dir_(dir) {}
  ~BatchIndex() { (void)commit(); }

  SqliteDb* get() {
    if (!tried_) {
      tried_ = true;
      // A missing index is the next search's to build (the keeper has a
      // fault then): made here, while the directory is being removed, it
      // would be left behind or stop the removal.
      if (auto db = open_existing_index(dir_)) db_.emplace(std::move(db.value()));
    }
    return db_ ? &*db_ : nullptr;
  }

  // The connection inside the batch's transaction, for the writes of one file.
  SqliteDb* for_file() {
    SqliteDb* db = get();
    if (!db) return nullptr;
    if (txn_ && writes_ >= kChangesPerCommit && !commit()) return nullptr;
    if (!txn_) {
      auto txn = SqliteTransaction::begin(*db);
      if (!txn.ok()) return nullptr;
      txn_.emplace(std::move(txn).value());
    }
    ++writes_;
    return db;
  }

  // Ends the open transaction, before work that makes its own (or at the
  // end); false when its commit failed.
  bool commit() {
    if (!txn_) return true;
    Status status = txn_->commit();
    txn_.reset();
    writes_ = 0;
    return status.ok();
  }

 private:
  const fs::path& dir_;
  bool tried_ = false;
  std::optional<SqliteDb> db_;
  std::optional<SqliteTransaction> txn_;
  int writes_ = 0;
};

class Watcher {
 public:
  Watcher(fs::path dir, AppHandle app, WatcherOptions options)
      : dir_(std::move(dir)), app_(std::move(app)), options_(std::move(options)) {}

  void run() {
    UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid()) {
      std::fprintf(stderr, "[penlore] Failed to create file watcher: %s\n", std::strerror(errno));
      return;
    }
    const int root_wd = inotify_add_watch(fd.get(), dir_.c_str(), kRootMask);
    if (root_wd < 0) {
      std::fprintf(stderr, "[penlore] Failed to watch %s: %s\n", dir_.c_str(),
                   std::strerror(errno));
      return;
    }
    // The repository's own folders have no watches.
    walk_cache_ = std::make_shared<WalkCache>(
        dir_.native(), [](std::string_view name) { return is_skipped_name(name); });
    keeper_ = std::make_shared<IndexKeeper>(dir_, [this](IndexKeeper&) { drain(); }, walk_cache_);
    watch_root(std::move(fd), root_wd);
    // Readers that can wait for the background pass find it under way.
    if (options_.arm_in_background) keeper_->arming_began();
    // Every watch is in place: a full reindex from now on can arm the keeper.
    register_index_keeper(keeper_);
    if (options_.when_watching) options_.when_watching(dir_);
    struct Retire {
      Watcher& watcher;
      ~Retire() {
        // The arming pass gives way to the lock this takes.
        watcher.keeper_->retire();
        watcher.stop_arming();
        unregister_index_keeper(watcher.keeper_.get());
      }
    } retire{*this};
    if (options_.arm_in_background) {
      if (options_.after_arming) wake_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
      arming_ = std::thread([this] { arming_loop(); });
      request_arming();
    }
    loop();
  }

 private:
  bool stop_requested() const { return options_.stop && options_.stop->load(); }

  void loop() {
    while (!stop_requested()) {
      // Read without the keeper's lock: a search's drain may put a new
      // descriptor in place meanwhile, which at worst wakes this loop once.
      const int fd = current_fd_.load();
      if (fd < 0) {
        // The data directory is gone: look for a new one now and then.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (++missing_polls_ % 5 == 0) keeper_->drain();
        continue;
      }
      pollfd pfds[] = {{fd, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      int ready = ::poll(pfds, wake_.valid() ? 2 : 1, poll_timeout_ms());
      if (ready < 0 && errno != EINTR) return;
      if (ready > 0 && (pfds[1].revents & POLLIN)) follow_up_arming();
      announce_due();
      if ((ready <= 0 || !(pfds[0].revents & POLLIN)) && !root_replaced_) continue;
      keeper_->drain();
    }
  }

  // Puts the watches of the data directory in place, on `fd` whose watch
  // of the directory itself is `root_wd`.
  void watch_root(UniqueFd fd, int root_wd) {
    fd_ = std::move(fd);
    watches_.clear();
    root_wd_ = root_wd;
    watches_[root_wd_] = dir_;
    root_identity_ = folder_identity(dir_);
    watch_subfolders(dir_, nullptr);
    // Listings made before these watches may have missed changes.
    walk_cache_->clear();
    current_fd_.store(fd_.get());
  }

  // The data directory was replaced: nothing the watches say counts any
  // more, and the keeper is no longer trusted.
  void drop_root() {
    keeper_->fault();
    current_fd_.store(-1);
    fd_ = UniqueFd();
    watches_.clear();
    root_wd_ = -1;
    root_replaced_ = true;
  }

  // Watches the data directory now at the path, when there is one. Under
  // the keeper's lock: no full pass runs meanwhile, and the fault after the
  // watches are in place keeps every pass that began before from arming.
  bool rewatch() {
    if (!folder_identity(dir_)) return false;
    UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.valid()) return false;
    const int root_wd = inotify_add_watch(fd.get(), dir_.c_str(), kRootMask);
    if (root_wd < 0) return false;
    watch_root(std::move(fd), root_wd);
    root_replaced_ = false;
    keeper_->fault();
    // Every listing may have changed.
    announce_every_folder();
    request_arming();
    return true;
  }

  // Reads every queued event and handles the changes, under the keeper's
  // lock (on this thread, or on a search's in `catch_up`).
  void drain() {
    // A folder mounted over the data directory, or one renamed into its
    // place, sends nothing on the old watches.
    if (!root_replaced_ && folder_identity(dir_) != root_identity_) drop_root();
    if (root_replaced_ && !rewatch()) return;
    alignas(struct inotify_event) char buffer[64 * 1024];
    std::vector<Change> changes;
    bool overflow = false;
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      if (!collect(buffer, static_cast<std::size_t>(n), changes, overflow)) {
        // The changes read refer to the old directory.
        drop_root();
        (void)rewatch();
        return;
      }
    }
    // A window that ended before these changes is announced first.
    announce_due();
    BatchIndex index(dir_);
    for (const auto& change : changes) handle(change, index);
    if (!index.commit()) keeper_->fault();
    if (overflow) reindex_everything(index);
  }

  // Turns a buffer of events into changes; false when the data directory
  // itself was moved, removed or unmounted, or a file system below it was
  // unmounted.
  bool collect(const char* buffer, std::size_t size, std::vector<Change>& changes, bool& overflow) {
    for (std::size_t offset = 0; offset < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        overflow = true;
        walk_cache_->clear();
        keeper_->changed_paths_missed();
        continue;
      }
      if (event->mask & IN_UNMOUNT) return false;
      if (event->wd == root_wd_ && (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF))) return false;
      if (event->mask & IN_IGNORED) {
        watches_.erase(event->wd);
        if (event->wd == root_wd_) return false;
        continue;
      }
      auto it = watches_.find(event->wd);
      if (it == watches_.end()) continue;
      const fs::path folder = it->second;
      fs::path path = folder;
      if (event->len > 0) path /= event->name;
      const bool is_dir = event->mask & IN_ISDIR;
      const bool removed = event->mask & (IN_DELETE | IN_MOVED_FROM);
      // A folder's permissions decide whether the full reindex can read the
      // files inside; the next one tells.
      if (is_dir && (event->mask & IN_ATTRIB)) keeper_->fault();
      if (is_dir && (event->mask & IN_MOVED_FROM)) forget_subtree(path, changes);
      add(changes, {path, removed});
      if (event->len > 0) note_for_commit(path, is_dir);
      if (is_dir && (event->mask & (IN_CREATE | IN_MOVED_TO)) && is_skipped_name(path.filename())) {
        skipped_folder(path);
      } else if (is_dir && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
        // Files may have landed in the folder before its watch existed.
        if (add_watch(path)) watch_subfolders(path, &changes);
      }
      // After the watch of a new folder is in place: a listing of it made
      // before then is dropped, one made after sees every change.
      if (event->len == 0) {
        walk_cache_->folder_changed(path.native());
      } else if ((event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) ||
                 (is_dir && (event->mask & IN_ATTRIB))) {
        walk_cache_->entry_changed(folder.native(), event->name);
      }
    }
    return true;
  }

  // A folder left without watches: the data directory's own ".git" and
  // local-only ".metadata" hold nothing the commit takes; a ".metadata"
  // further down does, and its changes go unseen.
  void skipped_folder(const fs::path& path) {
    if (path.parent_path() != dir_ && path.filename() == kMetadataFolder) {
      keeper_->changed_paths_unfollowed();
    }
  }

  // Tells the commit which path of the working tree changed (a folder as a
  // whole: made, moved or removed with what it holds). The repository's own
  // folders never change the working tree.
  void note_for_commit(const fs::path& path, bool is_dir) {
    const std::string& text = path.native();
    const std::string& root = dir_.native();
    const size_t start = root.size() + (root.ends_with('/') ? 0 : 1);
    if (text.size() <= start || text.compare(0, root.size(), root) != 0) return;
    std::string rel = text.substr(start);
    const size_t slash = rel.find('/');
    if (is_skipped_name(std::string_view(rel).substr(0, slash))) return;
    if (is_dir) rel.push_back('/');
    keeper_->note_changed_path(std::move(rel));
  }

  // Editors write a file in several calls; one change per path and kind in
  // a row is enough.
  static void add(std::vector<Change>& changes, Change change) {
    if (!changes.empty() && changes.back().path == change.path &&
        changes.back().removed == change.removed) {
      return;
    }
    changes.push_back(std::move(change));
  }

  bool add_watch(const fs::path& folder) {
    int wd = inotify_add_watch(fd_.get(), folder.c_str(), kWatchMask);
    if (wd < 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        std::fprintf(stderr, "[penlore] Failed to watch %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        // Changes in that folder go unseen: the index is not kept any more.
        keeper_->give_up();
      }
      return false;
    }
    watches_[wd] = folder;
    return true;
  }

  // Watches every folder below `folder` (the repository's own folders
  // excepted) and, with `found`, reports the files in them (links and other
  // entries too) as created. A folder that cannot be read is passed over.
  void watch_subfolders(const fs::path& folder, std::vector<Change>* found) {
    walk_folder(folder.native(), [&](const FolderEntry& entry) {
      const fs::path path(entry.path);
      if (entry.kind != EntryKind::folder) {
        if (found) add(*found, {path, false});
        return WalkStep::go_on;
      }
      if (is_skipped_name(path.filename())) {
        skipped_folder(path);
        return WalkStep::skip_folder;
      }
      if (!add_watch(path)) return WalkStep::skip_folder;
      return WalkStep::go_on;
    });
  }

  // A folder moved away: its watches would go on reporting under the old
  // path. The move's other half, when it lands inside, watches it anew. The
  // rows of the Markdown files that went with it are removed in turn with
  // the other changes.
  void forget_subtree(const fs::path& folder, std::vector<Change>& changes) {
    for (auto it = watches_.begin(); it != watches_.end();) {
      auto rel = relative_below(it->second, folder);
      if (it->first != root_wd_ && (it->second == folder || rel)) {
        inotify_rm_watch(fd_.get(), it->first);
        it = watches_.erase(it);
      } else {
        ++it;
      }
    }
    changes.push_back(Change{folder, true, true});
  }

  // `files-changed` for `folder`, now or at the end of its throttle window.
  void announce(const std::string& folder) {
    if (throttle_.should_emit(folder, options_.clock())) {
      emit_event(app_, kFilesChangedEvent, FilesChangedPayload{folder});
    }
  }

  // The announcements whose throttle window has ended.
  void announce_due() {
    for (const auto& folder : throttle_.take_due(options_.clock())) {
      emit_event(app_, kFilesChangedEvent, FilesChangedPayload{folder});
    }
  }

  // How long the loop may wait for events before an announcement is due.
  int poll_timeout_ms() const {
    constexpr int kIdleMs = 1000;
    auto due = throttle_.next_due();
    if (!due) return kIdleMs;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - options_.clock()).count();
    return static_cast<int>(std::clamp<long long>(left, 10, kIdleMs));
  }

  void handle(const Change& change, BatchIndex& index) {
    if (!in_skipped_folder(change.path, dir_)) {
      if (auto folder = watched_folder_of(change.path, dir_)) {
        if (!follow(change, index)) keeper_->fault();
        // A file whose producer announced it itself (a clip with
        // `clipboard-saved`) is indexed but not announced twice.
        if (!is_announced_change(change.path, change.removed)) announce(*folder);
      }
    }
    if (options_.on_path_handled) options_.on_path_handled(change.path);
  }

  // Writes what the change means for the index; false when it could not.
  bool follow(const Change& change, BatchIndex& index) {
    auto rel = relative_below(change.path, dir_);
    if (!rel) return true;
    const std::string rel_text = rel->generic_string();
    // Only Markdown files have rows.
    if (!change.folder && !is_markdown_name(rel_text)) {
      return !link_replaces_indexed_folder(dir_, rel_text);
    }
    if (change.folder) {
      SqliteDb* db = index.commit() ? index.get() : nullptr;
      return db && refresh_folder(*db, dir_, rel_text).ok();
    }
    SqliteDb* db = index.for_file();
    return db && follow_change(*db, dir_, rel_text).ok();
  }

  // Events were lost: bring the whole index up to date and let every folder
  // refresh.
  void reindex_everything(BatchIndex& index) {
    keeper_->fault();
    if (SqliteDb* db = index.get()) (void)keeper_->full_reindex(*db);
    announce_every_folder();
  }

  // `files-changed` for every watched folder, each within its throttle.
  void announce_every_folder() {
    for (std::string_view folder : kWatchedFolders) announce(std::string(folder));
  }

  // Runs the work after arming the arming thread asked for.
  void follow_up_arming() {
    uint64_t count = 0;
    (void)!::read(wake_.get(), &count, sizeof count);
    if (follow_up_due_.exchange(false)) options_.after_arming(dir_);
  }

  void request_arming() {
    if (!arming_.joinable()) return;
    keeper_->arming_began();
    std::lock_guard lock(arming_mutex_);
    arming_requested_ = true;
    arming_wake_.notify_all();
  }

  void stop_arming() {
    if (!arming_.joinable()) return;
    {
      std::lock_guard lock(arming_mutex_);
      arming_stopped_ = true;
      arming_wake_.notify_all();
    }
    arming_.join();
  }

  // Waits for `timeout`, or until the arming thread is stopped; false then.
  bool arming_wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(arming_mutex_);
    return !arming_wake_.wait_for(lock, timeout, [&] { return arming_stopped_; });
  }

  // One full pass that may arm the keeper. The data directory is looked for
  // and its index opened (and closed) under the keeper's lock, as every other
  // index writer works: a directory removed or being removed under a hold of
  // that lock, however long this low-priority thread was kept from running
  // meanwhile, is not made anew by opening its index.
  IndexKeeper::PassOutcome try_arming() {
    using Outcome = IndexKeeper::PassOutcome;
    const auto held = keeper_->lock();
    if (!folder_identity(dir_)) return Outcome::failed;
    // No index yet: the pass fills a new file, which takes the index's
    // place only once the pass armed the keeper (a pass that gave way
    // leaves the path to the command that wanted the index).
    std::optional<Outcome> first;
    auto built = build_missing_index(
        dir_,
        [&](SqliteDb& db) -> Result<uint32_t> {
          first = keeper_->arming_pass(db);
          if (*first == Outcome::armed) return uint32_t{0};
          return make_error("the start-up pass did not finish");
        },
        /*keep_unfinished=*/false);
    if (first) {
      if (*first != Outcome::armed || (built.ok() && *built)) return *first;
      // Another process put its index there meanwhile: this pass vouches
      // for nothing in it.
      keeper_->fault();
      return Outcome::gave_way;
    }
    if (!built.ok()) return Outcome::failed;
    auto db = open_index(dir_);
    if (!db) return IndexKeeper::PassOutcome::failed;
    return keeper_->arming_pass(*db);
  }

  // The arming thread: at each request, full passes until one arms the
  // keeper, one fails for good, or the keeper can no longer be armed.
  void arming_loop() {
    lower_this_threads_priority(Background::lowest);
    // However the thread ends, nobody waits for it any more.
    struct Ended {
      IndexKeeper& keeper;
      ~Ended() { keeper.arming_ended(); }
    } ended{*keeper_};
    for (;;) {
      {
        std::unique_lock lock(arming_mutex_);
        arming_wake_.wait(lock, [&] { return arming_requested_ || arming_stopped_; });
        if (arming_stopped_) return;
        arming_requested_ = false;
      }
      while (!stop_requested() && !keeper_->trusted() && keeper_->can_arm()) {
        // A command holds or wants the index: it goes first.
        if (keeper_->contended() && arming_wait(kArmingRetry)) continue;
        if (options_.on_arming_try) options_.on_arming_try();
        if (try_arming() != IndexKeeper::PassOutcome::gave_way) break;
        if (!arming_wait(kArmingRetry)) return;
      }
      {
        // Unless another request came meanwhile, the passes are over.
        std::lock_guard lock(arming_mutex_);
        if (!arming_requested_) keeper_->arming_ended();
      }
      // Searches answered from the index before the pass took in what
      // changed while no watcher ran are asked again.
      if (keeper_->trusted() && keeper_->answers_to_correct()) {
        emit_event(app_, kSearchIndexUpdatedEvent, nullptr);
      }
      // The work after arming runs on the watcher's own thread: at this
      // thread's lowest priority it would hold up the commands that wait
      // for what it holds.
      if (keeper_->trusted() && options_.after_arming && wake_.valid()) {
        follow_up_due_.store(true);
        const uint64_t one = 1;
        (void)!::write(wake_.get(), &one, sizeof one);
      }
      if (options_.on_arming_ended) options_.on_arming_ended();
    }
  }

  fs::path dir_;
  AppHandle app_;
  WatcherOptions options_;
  // The descriptor and the watches: written under the keeper's lock.
  UniqueFd fd_;
  int root_wd_ = -1;
  std::optional<std::pair<dev_t, ino_t>> root_identity_;
  // The descriptor the loop polls (-1 while the data directory is gone).
  std::atomic<int> current_fd_{-1};
  // Set by whichever thread drains (under the keeper's lock), read by the
  // watcher's loop without it.
  std::atomic<bool> root_replaced_{false};
  unsigned missing_polls_ = 0;
  std::unordered_map<int, fs::path> watches_;
  FolderThrottle throttle_;
  std::shared_ptr<IndexKeeper> keeper_;
  std::shared_ptr<WalkCache> walk_cache_;
  std::thread arming_;
  // Wakes the watcher's loop for the work after arming.
  UniqueFd wake_;
  std::atomic<bool> follow_up_due_{false};
  std::mutex arming_mutex_;
  std::condition_variable arming_wake_;
  bool arming_requested_ = false;
  bool arming_stopped_ = false;
};

}  // namespace

std::optional<std::string> watched_folder_of(const fs::path& path, const fs::path& dir) {
  auto rel = relative_below(path, dir);
  if (!rel) return std::nullopt;
  const std::string first = rel->begin()->string();
  for (std::string_view folder : kWatchedFolders) {
    if (first == folder) return first;
  }
  return std::nullopt;
}

bool in_skipped_folder(const fs::path& path, const fs::path& dir) {
  auto rel = relative_below(path, dir);
  if (!rel) return false;
  return std::any_of(rel->begin(), rel->end(),
                     [](const fs::path& c) { return is_skipped_name(c); });
}

bool FolderThrottle::should_emit(const std::string& folder,
                                 std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = last_emitted_.find(folder);
  if (it != last_emitted_.end() && now - it->second < kFilesChangedThrottle) {
    pending_.insert(folder);
    return false;
  }
  last_emitted_[folder] = now;
  pending_.erase(folder);
  return true;
}

std::vector<std::string> FolderThrottle::take_due(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    auto& last = last_emitted_[*it];
    if (now - last < kFilesChangedThrottle) {
      ++it;
      continue;
    }
    last = now;
    due.push_back(*it);
    it = pending_.erase(it);
  }
  return due;
}

std::optional<std::chrono::steady_clock::time_point> FolderThrottle::next_due() const {
  std::lock_guard lock(mutex_);
  std::optional<std::chrono::steady_clock::time_point> next;
  for (const auto& folder : pending_) {
    auto at = last_emitted_.at(folder) + kFilesChangedThrottle;
    if (!next || at < *next) next = at;
  }
  return next;
}

bool file_watcher_running() { return g_watcher_running.load(); }

namespace {

std::mutex g_after_arming_mutex;
std::function<void(const fs::path&)> g_after_arming;
std::function<void(const fs::path&)> g_when_watching;

}  // namespace

void set_watcher_after_arming(std::function<void(const fs::path&)> after) {
  const std::lock_guard lock(g_after_arming_mutex);
  g_after_arming = std::move(after);
}

void set_watcher_when_watching(std::function<void(const fs::path&)> watching) {
  const std::lock_guard lock(g_after_arming_mutex);
  g_when_watching = std::move(watching);
}

void restart_file_watcher(AppHandle app) {
  const fs::path dir = sync_dir();
  std::error_code ec;
  if (!fs::exists(dir, ec)) return;
  if (g_watcher_running.exchange(true)) return;
  WatcherOptions options;
  {
    const std::lock_guard lock(g_after_arming_mutex);
    options.after_arming = g_after_arming;
    options.when_watching = g_when_watching;
  }
  try {
    spawn_detached(
        "file watcher",
        [dir, app = std::move(app), options = std::move(options)] {
          watch_storage_root(dir, app, options);
        },
        BackgroundKind::long_lived);
  } catch (...) {
    g_watcher_running.store(false);
    throw;
  }
}

void watch_storage_root(const fs::path& dir, AppHandle app, WatcherOptions options) {
  struct ClearFlag {
    ~ClearFlag() { g_watcher_running.store(false); }
  } clear;
  Watcher(dir, std::move(app), std::move(options)).run();
}

}  // namespace penlore
