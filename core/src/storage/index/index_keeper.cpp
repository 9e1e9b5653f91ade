#include "storage/index/index_keeper.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/kept_matches.h"
#include "storage/index/reindex.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

std::mutex g_registry_mutex;
// Never destroyed: a watcher thread may still retire its keeper while the
// process's static objects are being destroyed at exit.
std::map<std::string, std::shared_ptr<IndexKeeper>>& registry() {
  static auto* keepers = new std::map<std::string, std::shared_ptr<IndexKeeper>>();
  return *keepers;
}

// Past this many changed paths between two commits the commit compares
// every tracked file instead.
constexpr size_t kMostChangedPaths = 50000;

std::string registry_key(const fs::path& root) {
  std::string key = root.lexically_normal().native();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// File systems whose changes can be made elsewhere, where inotify never
// sees them: network file systems and FUSE.
constexpr decltype(statfs::f_type) kRemoteFileSystems[] = {
    0x6969,                                             // NFS
    0x517B,                                             // SMB
    static_cast<decltype(statfs::f_type)>(0xFF534D42),  // CIFS
    static_cast<decltype(statfs::f_type)>(0xFE534D42),  // SMB2
    0x65735546,                                         // FUSE
    0x01021997,                                         // 9P
    0x00C36400,                                         // Ceph
    0x6B414653,                                         // AFS
    0x5346414F,                                         // OpenAFS
    0x73757245,                                         // Coda
    0x564C,                                             // NCP
};

bool is_link(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// "notes" and the indexed folders: a watcher does not look through a link
// in their place, the full reindex does.
bool is_layout_folder(std::string_view rel_path) {
  if (rel_path == "notes") return true;
  return std::any_of(std::begin(kIndexedFolderTypes), std::end(kIndexedFolderTypes),
                     [&](const IndexedFolderType& f) { return f.folder == rel_path; });
}

std::string_view trim_slashes(std::string_view folder) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

}  // namespace

IndexKeeper::IndexKeeper(fs::path root, Drain drain, std::shared_ptr<WalkCache> walk)
    : root_(std::move(root)), drain_(std::move(drain)), walk_(std::move(walk)) {}

bool IndexKeeper::trusted() const {
  return !given_up_.load() && trusted_at_.load() == generation_.load();
}

bool IndexKeeper::can_arm() const { return !given_up_.load() && followable_layout(root_); }

std::unique_lock<std::recursive_mutex> IndexKeeper::lock() {
  contenders_.fetch_add(1);
  std::unique_lock<std::recursive_mutex> held(mutex_);
  contenders_.fetch_sub(1);
  return held;
}

bool IndexKeeper::catch_up() {
  auto held = lock();
  if (!drain_) return false;
  drain_(*this);
  return trusted();
}

bool IndexKeeper::catch_up_unless_busy() {
  std::unique_lock held(mutex_, std::try_to_lock);
  if (!held.owns_lock()) return trusted();
  if (!drain_) return false;
  drain_(*this);
  return trusted();
}

void IndexKeeper::drain() {
  auto held = lock();
  if (drain_) drain_(*this);
}

Result<uint32_t> IndexKeeper::full_reindex(SqliteDb& db) {
  auto held = lock();
  const uint64_t began_at = generation_.load();
  const bool followable = followable_layout(root_);
  auto count = reindex_all(db, root_);
  if (count.ok() && followable) {
    note_rows_at_arming(db);
    arm(began_at);
  }
  return count;
}

void IndexKeeper::arm(uint64_t began_at) {
  // Under the waiters' mutex, so that none misses it between its check and
  // its wait, and no search notes an answer before arming after it.
  const std::lock_guard waiting(arming_mutex_);
  trusted_at_.store(began_at);
  ever_armed_ = true;
  arming_changed_.notify_all();
}

void IndexKeeper::note_rows_at_arming(SqliteDb& db) {
  // Answers given before the pass that arms the keeper are corrected when
  // it, or a change handled since they read the index, wrote a row.
  const std::optional<IndexRowsState> rows = index_rows_state(db);
  const std::lock_guard waiting(arming_mutex_);
  if (answered_at_note_ && (!rows || rows->last_note != *answered_at_note_)) {
    rows_changed_after_answers_ = true;
  }
}

bool IndexKeeper::answers_before_arming_held() const {
  return arming_ && !ever_armed_ && !trusted() && can_arm();
}

bool IndexKeeper::may_answer_before_arming() {
  const std::lock_guard waiting(arming_mutex_);
  return answers_before_arming_held();
}

bool IndexKeeper::answer_before_arming(int64_t last_note) {
  const std::lock_guard waiting(arming_mutex_);
  if (!answers_before_arming_held()) return false;
  answered_at_note_ = std::min(answered_at_note_.value_or(last_note), last_note);
  return true;
}

bool IndexKeeper::answers_to_correct() {
  const std::lock_guard waiting(arming_mutex_);
  const bool correct = rows_changed_after_answers_;
  answered_at_note_.reset();
  rows_changed_after_answers_ = false;
  return correct;
}

void IndexKeeper::arming_began() {
  const std::lock_guard waiting(arming_mutex_);
  arming_ = true;
}

void IndexKeeper::arming_ended() {
  const std::lock_guard waiting(arming_mutex_);
  arming_ = false;
  arming_changed_.notify_all();
}

bool IndexKeeper::wait_for_arming(std::chrono::milliseconds most) {
  std::unique_lock waiting(arming_mutex_);
  arming_changed_.wait_for(waiting, most, [&] { return trusted() || !arming_; });
  return trusted();
}

IndexKeeper::PassOutcome IndexKeeper::arming_pass(SqliteDb& db) {
  // Taken without counting as a contender: this pass is the one that yields.
  std::unique_lock held(mutex_);
  if (!drain_ || given_up_.load()) return PassOutcome::failed;
  // The changes queued so far come first: they are older than the pass.
  drain_(*this);
  const uint64_t began_at = generation_.load();
  if (!followable_layout(root_)) return PassOutcome::failed;
  std::atomic<bool> gave_way{false};
  // Asked from the run's threads.
  auto count = reindex_all(db, root_, [&] {
    if (!contended()) return false;
    gave_way.store(true);
    return true;
  });
  if (gave_way.load()) return PassOutcome::gave_way;
  if (!count.ok()) return PassOutcome::failed;
  note_rows_at_arming(db);
  arm(began_at);
  // A fault while it ran: the next try may arm.
  return trusted() ? PassOutcome::armed : PassOutcome::gave_way;
}

void IndexKeeper::fault() { generation_.fetch_add(1); }

void IndexKeeper::note_changed_path(std::string rel) {
  std::lock_guard lock(changed_mutex_);
  if (!changed_followed_) return;  // the next take is not complete anyway
  if (changed_paths_.size() >= kMostChangedPaths) {
    // So many that a scan of the whole tree costs less.
    changed_paths_.clear();
    changed_followed_ = false;
    return;
  }
  changed_paths_.insert(std::move(rel));
}

void IndexKeeper::changed_paths_missed() {
  std::lock_guard lock(changed_mutex_);
  changed_paths_.clear();
  changed_followed_ = false;
}

void IndexKeeper::changed_paths_unfollowed() {
  std::lock_guard lock(changed_mutex_);
  changed_unfollowed_ = true;
  changed_paths_.clear();
  changed_followed_ = false;
}

IndexKeeper::ChangedPaths IndexKeeper::take_changed_paths() {
  const bool followable = can_arm();
  std::lock_guard lock(changed_mutex_);
  ChangedPaths taken;
  const uint64_t generation = generation_.load();
  taken.complete = changed_followed_ && followable && changed_generation_ == generation;
  if (taken.complete) {
    taken.paths.reserve(changed_paths_.size());
    for (auto it = changed_paths_.begin(); it != changed_paths_.end();) {
      taken.paths.push_back(std::move(changed_paths_.extract(it++).value()));
    }
  }
  changed_paths_.clear();
  changed_followed_ = followable && !changed_unfollowed_;
  changed_generation_ = generation;
  return taken;
}

void IndexKeeper::give_up() { given_up_.store(true); }

void IndexKeeper::retire() {
  auto held = lock();
  given_up_.store(true);
  drain_ = nullptr;
}

void register_index_keeper(std::shared_ptr<IndexKeeper> keeper) {
  std::lock_guard lock(g_registry_mutex);
  registry()[registry_key(keeper->root())] = std::move(keeper);
}

void unregister_index_keeper(const IndexKeeper* keeper) {
  std::lock_guard lock(g_registry_mutex);
  auto it = registry().find(registry_key(keeper->root()));
  if (it != registry().end() && it->second.get() == keeper) registry().erase(it);
}

std::shared_ptr<IndexKeeper> find_index_keeper(const fs::path& root) {
  std::lock_guard lock(g_registry_mutex);
  auto it = registry().find(registry_key(root));
  return it == registry().end() ? nullptr : it->second;
}

KeeperHold hold_index_keeper(const fs::path& root) {
  KeeperHold hold;
  hold.keeper = find_index_keeper(root);
  if (hold.keeper) hold.lock = hold.keeper->lock();
  return hold;
}

bool followable_layout(const fs::path& root) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  struct statfs fs_info;
  if (::statfs(root.c_str(), &fs_info) != 0) return false;
  if (std::find(std::begin(kRemoteFileSystems), std::end(kRemoteFileSystems), fs_info.f_type) !=
      std::end(kRemoteFileSystems)) {
    return false;
  }
  if (is_link(root / "notes")) return false;
  return std::none_of(std::begin(kIndexedFolderTypes), std::end(kIndexedFolderTypes),
                      [&](const IndexedFolderType& f) { return is_link(root / f.folder); });
}

bool link_replaces_indexed_folder(const fs::path& root, std::string_view rel_path) {
  return is_layout_folder(rel_path) && is_link(root / fs::path(std::string(rel_path)));
}

Status follow_change(SqliteDb& db, const fs::path& root, std::string_view rel_path) {
  if (link_replaces_indexed_folder(root, rel_path)) {
    return make_error("a link took the place of the folder " + std::string(rel_path));
  }
  if (!is_markdown_name(rel_path)) return ok_status();
  const fs::path full = root / fs::path(std::string(rel_path));
  struct stat st;
  // The full reindex takes regular files only, not links to them.
  if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && indexed_folder_of(rel_path) &&
      !is_excluded_text(full.native())) {
    auto indexed = index_file(db, root, rel_path);
    if (!indexed.ok()) return indexed.err();
    if (*indexed) return ok_status();
  }
  auto removed = remove_document(db, rel_path);
  return removed.ok() ? ok_status() : removed.err();
}

Result<uint32_t> run_full_reindex(SqliteDb& db, const fs::path& root) {
  if (auto keeper = find_index_keeper(root)) return keeper->full_reindex(db);
  return reindex_all(db, root);
}

// Both hold the keeper from catching up to the full pass it may need: a
// command that waited while another ran that pass finds the keeper armed by
// it, and runs none of its own.
Status bring_index_up_to_date(SqliteDb& db, const fs::path& root) {
  const KeeperHold hold = hold_index_keeper(root);
  const std::shared_ptr<IndexKeeper>& keeper = hold.keeper;
  if (keeper && keeper->catch_up()) {
    // An index file made anew (a rebuild) holds nothing until its own full
    // reindex has finished.
    if (auto built = has_index_time(db); built.ok() && *built) return ok_status();
  }
  auto count = keeper ? keeper->full_reindex(db) : reindex_all(db, root);
  return count.ok() ? ok_status() : count.err();
}

Status bring_index_up_to_date_for_search(SqliteDb& db, const fs::path& root) {
  auto keeper = find_index_keeper(root);
  if (keeper && !keeper->trusted()) {
    // Noted first: a pass that arms the keeper after this sees the answer.
    auto built = has_index_time(db);
    const auto rows = index_rows_state(db);
    if (built.ok() && *built && rows && keeper->answer_before_arming(rows->last_note)) {
      return ok_status();
    }
  }
  return bring_index_up_to_date(db, root);
}

Status bring_index_up_to_date_after_arming(SqliteDb& db, const fs::path& root,
                                           std::chrono::milliseconds most) {
  if (auto keeper = find_index_keeper(root)) (void)keeper->wait_for_arming(most);
  return bring_index_up_to_date(db, root);
}

Status bring_folder_up_to_date(SqliteDb& db, const fs::path& root, std::string_view folder) {
  const KeeperHold hold = hold_index_keeper(root);
  const std::shared_ptr<IndexKeeper>& keeper = hold.keeper;
  auto built = has_index_time(db);
  if (!built.ok()) return built.err();
  const bool covered = indexed_folder_of(trim_slashes(folder)) != nullptr;
  if (*built && keeper && covered && keeper->catch_up()) return ok_status();
  if (!*built || (keeper && covered && keeper->can_arm())) {
    auto count = run_full_reindex(db, root);
    if (count.ok() || !*built) return count.ok() ? ok_status() : count.err();
    // A file elsewhere that cannot be read does not fail this folder's listing.
  }
  return refresh_folder(db, root, folder);
}

}  // namespace penlore
