// Keeping the search index current between full reindexes by following the
// changes made under the data directory as they happen.
//
// A keeper (the desktop's file watcher) registers itself for its data
// directory. A search or a folder listing asks it to catch up with the
// changes queued so far instead of looking at every file, and runs the full
// reindex when the keeper cannot answer for every change.
//
// Trust: a keeper answers for every change only after a full reindex that
// began after its watches were in place finished successfully with no fault
// since it began. A fault (events lost, a change it could not write) moves a
// generation counter on; a full pass notes the generation it began at and
// arms the trust only when that is still the current one. A keeper that
// cannot see every change (a watch it could not add) or whose thread ended is
// never trusted again; a data directory whose layout defeats a watcher (a
// link in place of the directory or of an indexed folder, a network file
// system) is never trusted while it stays so.
//
// Arming: right after its watches are in place the keeper runs the full
// pass itself, in the background (`arming_pass`), so that the first search
// after start is served like the others. That pass gives way to everything
// else that wants the keeper's lock: it stops between two files, keeping
// what it wrote, and is tried again later; a search that came meanwhile runs
// the full reindex itself, as without the pass, and that arms the keeper.
// A reader that can wait (the dashboard's figures) waits for the keeper to
// be armed instead of wanting the lock (`wait_for_arming`): it never starts
// the full pass ahead of a search that needs the same pass. A search over
// an index built before (the repository as it last saw it) does not wait
// for that pass either: it answers from the index as it stands, the pass
// goes on, and once the pass armed the keeper its owner learns whether rows
// changed after such an answer (`answers_to_correct`), to have it asked
// again.
//
// Threading: handling the queued changes (on the keeper's thread or in
// `catch_up`), the full passes run through a keeper, and other writers taken
// under `hold_index_keeper` all hold the keeper's lock, so that no row is
// written from a read of its file older than one another of them made.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/index/sqlite.h"
#include "utils/result.h"
#include "utils/walk_cache.h"

namespace penlore {

class IndexKeeper {
 public:
  // Handles every change queued so far, writing through a connection of its
  // own; reports what it could not write through `fault`.
  using Drain = std::function<void(IndexKeeper& keeper)>;

  // `walk`: the keeper's walk of the data directory, kept by the same
  // changes (none: the keeper keeps none).
  IndexKeeper(std::filesystem::path root, Drain drain, std::shared_ptr<WalkCache> walk = nullptr);

  const std::filesystem::path& root() const { return root_; }

  // Handles every change queued before the call; true when the index now
  // holds every change made under the data directory before the call.
  bool catch_up();
  // catch_up for a reader that must not wait (a keystroke): while another
  // thread holds the keeper's lock (handling changes, a commit catching up,
  // a full pass), nothing is handled here and the answer is whether the
  // keeper answers for every change it handled so far; what that thread is
  // handling reaches the next reader.
  bool catch_up_unless_busy();
  // The keeper's own step: handles the changes queued so far.
  void drain();
  // The full reindex on `db`, under the keeper's lock. When it succeeds
  // with no fault since it began, the keeper is trusted.
  Result<uint32_t> full_reindex(SqliteDb& db);

  enum class PassOutcome { armed, gave_way, failed };
  // The full reindex that arms the keeper, run in the background: it stops
  // (`gave_way`) as soon as anyone else wants the keeper's lock, or ends
  // so when a fault came meanwhile. `failed`: another try would not arm the
  // keeper (a file it could not read, a layout it cannot follow, given up).
  PassOutcome arming_pass(SqliteDb& db);
  // Whether someone waits for the keeper's lock.
  bool contended() const { return contenders_.load() > 0; }
  // Whether the keeper answers for every change now (without catching up).
  bool trusted() const;

  // Changes may have been missed: untrusted until the next full reindex.
  void fault();
  // Changes can no longer all be seen: never trusted again.
  void give_up();
  // The keeper's thread ends: never trusted, and the drain is not called again.
  void retire();
  // How many faults there were so far.
  uint64_t faults() const { return generation_.load(); }
  // Whether a full reindex would arm the keeper now: it was not given up and
  // the layout can be followed.
  bool can_arm() const;

  // The owner's background passes that arm the keeper begin and end (tried
  // again after giving way in between). Tells those waiting in
  // `wait_for_arming`.
  void arming_began();
  void arming_ended();
  // While the background passes are under way and the keeper is not armed,
  // waits until it is, they end, or `most` went by, without wanting the
  // keeper's lock meanwhile. Whether the keeper is armed.
  bool wait_for_arming(std::chrono::milliseconds most);
  // For a search while the background passes are arming a keeper that was
  // never armed (right after start): notes that an answer is given from the
  // index as it stands, before the pass took in what changed while no
  // watcher ran (`last_note`: the index's last change note as the answer
  // reads it), and returns true. False (and nothing noted) once the keeper
  // was armed (a fault later, such as the data directory replaced, leaves
  // the index nothing to answer from), or when no such pass is under way or
  // none can arm it: the search then brings the index up to date.
  bool answer_before_arming(int64_t last_note);
  // Whether `answer_before_arming` would note an answer now: a search that
  // has no rows of the index at hand yet may answer with nothing meanwhile.
  bool may_answer_before_arming();
  // Once a pass armed the keeper: whether answers were given before it and
  // rows changed after the first of them (by the passes or by changes
  // handled meanwhile). Clears what was noted.
  bool answers_to_correct();
  // The walk of the data directory that the keeper's changes keep: it holds
  // every change the keeper handled, so it is the walk of now once
  // `catch_up` answered true. Null when the keeper keeps none.
  const std::shared_ptr<WalkCache>& walk_cache() const { return walk_; }

  // The keeper's lock, for another writer; a running arming pass gives way.
  std::unique_lock<std::recursive_mutex> lock();

  // The paths of the working tree that changed, for the commit, which then
  // asks git's status about these instead of comparing every tracked file.
  // The owner notes each change it handles: a path relative to the data
  // directory, '/'-separated, a folder with a '/' after it standing for
  // everything below it.
  void note_changed_path(std::string rel);
  // Changes went unseen (the events overflowed), or a commit that took
  // paths did not settle them: the next take is not complete.
  void changed_paths_missed();
  // A folder whose changes the owner does not follow holds files the
  // commit takes: no take is complete any more.
  void changed_paths_unfollowed();
  struct ChangedPaths {
    // Every path changed since the previous take is among `paths`: no
    // fault since, the keeper was neither given up nor retired, and the
    // layout is one it can follow.
    bool complete = false;
    std::vector<std::string> paths;
  };
  // The paths noted since the previous take; call right after `catch_up`,
  // so that every change made before is noted. The first take is never
  // complete.
  ChangedPaths take_changed_paths();

 private:

  std::filesystem::path root_;
  Drain drain_;
  std::shared_ptr<WalkCache> walk_;
  std::recursive_mutex mutex_;
  std::atomic<uint64_t> generation_{0};
  // The generation at which the last successful full pass began.
  std::atomic<uint64_t> trusted_at_{UINT64_MAX};
  std::atomic<bool> given_up_{false};
  // Threads waiting for the lock: an arming pass gives way to them.
  std::atomic<int> contenders_{0};
  // Those waiting for the keeper to be armed, and whether the background
  // passes are under way.
  std::mutex arming_mutex_;
  std::condition_variable arming_changed_;
  bool arming_ = false;
  // The last change note the first answer given before the keeper was
  // armed read, and whether rows changed after it by the time a pass armed
  // the keeper.
  std::optional<int64_t> answered_at_note_;
  bool rows_changed_after_answers_ = false;
  bool ever_armed_ = false;
  // Stores the generation a full pass began at, and tells the waiters.
  void arm(uint64_t began_at);
  // Before a full pass arms the keeper: whether rows changed after the
  // answers given before it.
  void note_rows_at_arming(SqliteDb& db);
  // `may_answer_before_arming`, with `arming_mutex_` held.
  bool answers_before_arming_held() const;
  // The paths noted since the last take, whether the take before it was
  // made while every change was followed, and the fault generation then.
  std::mutex changed_mutex_;
  std::unordered_set<std::string> changed_paths_;
  bool changed_followed_ = false;
  bool changed_unfollowed_ = false;
  uint64_t changed_generation_ = 0;
};

// The keeper registry, by data directory. A registered keeper replaces
// another of the same directory; unregistering removes only that keeper.
void register_index_keeper(std::shared_ptr<IndexKeeper> keeper);
void unregister_index_keeper(const IndexKeeper* keeper);
std::shared_ptr<IndexKeeper> find_index_keeper(const std::filesystem::path& root);

// The lock of `root`'s keeper, when one runs, held while other index writes
// are made (single-file upkeep, a folder refresh, a rebuild).
struct KeeperHold {
  std::shared_ptr<IndexKeeper> keeper;
  std::unique_lock<std::recursive_mutex> lock;
};
KeeperHold hold_index_keeper(const std::filesystem::path& root);

// Whether a watcher can see every change under `root`: the directory itself
// and "notes" and the indexed folders are not links, and it is on a local
// file system.
bool followable_layout(const std::filesystem::path& root);

// Writes the row of one changed path (relative to `root`) as the full
// reindex would leave it: the file's document when the full reindex takes
// the file, no row otherwise (a path that is no Markdown name never has
// one). Fails when the file cannot be read, or when a link took the place of
// an indexed folder (whose files a watcher then no longer sees).
Status follow_change(SqliteDb& db, const std::filesystem::path& root, std::string_view rel_path);
// Whether `rel_path` is "notes" or an indexed folder and is now a link.
bool link_replaces_indexed_folder(const std::filesystem::path& root, std::string_view rel_path);

// The full reindex of `root` on `db`, through its keeper when one runs.
Result<uint32_t> run_full_reindex(SqliteDb& db, const std::filesystem::path& root);

// Brings the index on `db` up to date with every change made under `root`
// before the call: through its keeper when that is trusted and the index is
// built, by the full reindex otherwise.
Status bring_index_up_to_date(SqliteDb& db, const std::filesystem::path& root);
// The same for a search: while the keeper is being armed in the background
// and the index was built before, the index answers as it stands (the keeper
// notes it, answer_before_arming) and the pass is left to run.
Status bring_index_up_to_date_for_search(SqliteDb& db, const std::filesystem::path& root);
// The same for a reader that can wait: while the keeper is being armed in
// the background, it first waits for that (at most `most`), so that the full
// pass is the background one or a search's, not its own.
Status bring_index_up_to_date_after_arming(SqliteDb& db, const std::filesystem::path& root,
                                           std::chrono::milliseconds most);

// The same for a listing of `folder`. Without a trusted keeper: the full
// reindex when the index was never built; else, with a keeper a full
// reindex can arm, the full reindex and the folder's refresh should that
// fail; else the folder's refresh. A folder not inside one indexed folder is always
// refreshed (its files need not be the full reindex's).
Status bring_folder_up_to_date(SqliteDb& db, const std::filesystem::path& root,
                               std::string_view folder);

}  // namespace penlore
