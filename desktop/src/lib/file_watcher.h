// The file watcher: keeps the search index current for Markdown files that
// change in the data directory outside the program (assistants, other
// editors, git pulls) and tells the pages which top-level folder changed.
//
// One detached thread watches the data directory recursively with inotify.
// New folders are watched as they appear (and files already in them handled
// as created); a move counts as a removal at the old path and a creation at
// the new one; a queue overflow, which loses events, is answered by a full
// reindex. For each changed path inside one of the eight watched folders the
// index entry of a ".md" file is brought to what the full reindex would
// write, and `files-changed` {folder} is emitted at most once per folder in
// 500 ms: at once for the first change, and once more at the end of the
// window when further changes came in it. A change that its producer announced with an
// event of its own (lib/announced_files.h) emits nothing.
//
// The watcher is the index keeper of its data directory (storage/
// index_keeper.h): once its watches are in place it registers itself, and a
// search handles the events queued so far instead of running the full
// reindex, as long as no event was lost since a full reindex. Right after
// that a thread of the lowest priority runs the full pass that arms the
// keeper, giving way to every command that wants the index meanwhile.
//
// A data directory replaced under the running watcher (renamed or removed
// and made anew, a file system mounted over it or unmounted) drops the
// keeper's trust; the watcher then watches the directory now at that path,
// once there is one, and arms the keeper again.
//
// The watcher also keeps the walk of the data directory (utils/walk_cache.h,
// handed out by its keeper) for the quick search: each folder's listing is
// listed again once an event says its entries changed, the unwatched
// repository folders are checked by their metadata, and a lost event or a
// replaced data directory lists everything anew.
//
// Threading: one watcher thread at most (`restart_file_watcher` swaps the
// running flag). Events are read and handled under the keeper's lock, on the
// watcher thread or on a search's; each batch writes through one connection.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/events.h"
#include "storage/files/data_layout.h"

namespace penlore {

inline constexpr std::chrono::milliseconds kFilesChangedThrottle{500};

// The watched folder of `path`'s first component below `dir`, or nothing.
std::optional<std::string> watched_folder_of(const std::filesystem::path& path,
                                             const std::filesystem::path& dir);

// Whether a component of `path` below `dir` is ".git" or ".metadata".
bool in_skipped_folder(const std::filesystem::path& path, const std::filesystem::path& dir);

// Throttle of `files-changed`, one clock per folder. The first change of a
// folder is announced at once; changes in the next window are announced
// together once the window ends, so that the last change of a burst is never
// left unannounced. Every function may be called from any thread.
class FolderThrottle {
 public:
  // True (and the folder's clock restarted) when the folder has not emitted
  // within the throttle window before `now`; otherwise the folder is due for
  // one announcement at the end of its window.
  bool should_emit(const std::string& folder, std::chrono::steady_clock::time_point now);

  // The folders whose window has ended with a change left to announce; their
  // clocks restart at `now`.
  std::vector<std::string> take_due(std::chrono::steady_clock::time_point now);

  // When the earliest window with a change left to announce ends.
  std::optional<std::chrono::steady_clock::time_point> next_due() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> last_emitted_;
  std::set<std::string> pending_;
};

struct WatcherOptions {
  // The monotonic clock of the throttle.
  std::function<std::chrono::steady_clock::time_point()> clock = [] {
    return std::chrono::steady_clock::now();
  };
  // Called after each changed path has been handled (skipped or not); tests
  // use it to know where the watcher is.
  std::function<void(const std::filesystem::path&)> on_path_handled;
  // When set, the loop ends within a second of it becoming true.
  std::shared_ptr<std::atomic<bool>> stop;
  // Whether the keeper is armed in the background once the watches are in
  // place (after a replaced data directory too); without it the next search
  // runs the full reindex that arms it.
  bool arm_in_background = true;
  // Called on the arming thread each time its tries end (armed or not).
  std::function<void()> on_arming_ended;
  // Called on the watcher's thread (not at the arming thread's low
  // priority) each time the arming thread armed the keeper, with the data
  // directory: work that is best done once the index is current and before
  // anyone asks for it. Events wait meanwhile.
  std::function<void(const std::filesystem::path&)> after_arming;
  // Called on the watcher's thread once its watches are in place and its
  // keeper registered, before the start-up pass: work that readies what the
  // first commands after start ask for (with the data directory).
  std::function<void(const std::filesystem::path&)> when_watching;
  // Called on the arming thread before each try opens the index; tests hold
  // the thread there.
  std::function<void()> on_arming_try;
};

// Whether a watcher thread runs.
bool file_watcher_running();

// Starts the watcher thread when the data directory exists and none runs;
// never stops or restarts a running one. Body of `restart_file_watcher`.
void restart_file_watcher(AppHandle app);

// The `after_arming` and `when_watching` of every watcher
// `restart_file_watcher` starts from now on (set once, before the first).
void set_watcher_after_arming(std::function<void(const std::filesystem::path&)> after);
void set_watcher_when_watching(std::function<void(const std::filesystem::path&)> watching);

// The watcher loop on `dir`, emitting through `app`. Returns when the
// watcher cannot be set up or `stop` is set. Clears the running flag when it
// ends.
void watch_storage_root(const std::filesystem::path& dir, AppHandle app,
                        WatcherOptions options = {});

}  // namespace penlore
