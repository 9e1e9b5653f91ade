// Events sent to the pages of every window.
//
// The desktop side emits named events with a JSON payload through one
// interface, `EventEmitter`; the GTK shell implements it for its windows and
// tests use `RecordingEmitter`. The application handle handed to commands and
// threads is such an emitter (`AppHandle`).
//
// The process-wide cell holds the running application's handle for code that
// has none of its own. It is set once by the shell's setup; a second set is
// ignored. Emitting through the empty cell does nothing.
//
// Threading: `emit` may be called from any thread and must not wait for
// delivery; implementations marshal to their own loop. The cell is safe to
// read from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/json.h"
#include "sync/progress.h"

namespace penlore {

// Event names.
inline constexpr const char* kFilesChangedEvent = "files-changed";
inline constexpr const char* kGitSyncStartEvent = "git-sync-start";
inline constexpr const char* kGitSyncEndEvent = "git-sync-end";
// How far a long step of the running sync is (`SyncProgressPayload`): sent
// while objects come in, notes are written and commits go out.
inline constexpr const char* kGitSyncProgressEvent = "git-sync-progress";
inline constexpr const char* kClipboardSavedEvent = "clipboard-saved";
inline constexpr const char* kFavoritesChangedEvent = "favorites-changed";
inline constexpr const char* kTrayClipboardUpdateEvent = "tray-clipboard-update";
inline constexpr const char* kTrayToggleClipboardEvent = "tray-toggle-clipboard";
inline constexpr const char* kGlobalShortcutSearchEvent = "global-shortcut-search";
inline constexpr const char* kSetupInitProgressEvent = "setup-init-progress";
// Sent when the interface language changes, with {"lang": "en" | "zh"}; the
// tray relabels its menu.
inline constexpr const char* kLanguageChangedEvent = "language-changed";
// Sent just before the quick-paste window is shown; its palette starts empty.
inline constexpr const char* kQuickPasteShowEvent = "quick-paste-show";
// Sent once the start-up pass took into the search index what changed while
// no watcher ran, when a search answered from the index before that and
// rows changed since: the pages that show such an answer ask again.
inline constexpr const char* kSearchIndexUpdatedEvent = "search-index-updated";

// Sent when a program opened for the user ("Open in another program") ends
// with a failure after it was started (a terminal it needs that cannot
// start, a program that cannot read the file): {"program": its name,
// "path": the file's full path, "reason": how it ended}.
inline constexpr const char* kOpenedProgramFailedEvent = "opened-program-failed";

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Delivers the event to every window; never waits, never fails.
  virtual void emit(const std::string& name, const Json& payload) = 0;
};

// The running application as commands and threads hold it.
using AppHandle = std::shared_ptr<EventEmitter>;

// Sets the process-wide handle; ignored (the offered handle is dropped) when
// one is set already.
void set_app_handle(AppHandle handle);
// The process-wide handle, or null before the setup.
AppHandle app_handle();
// Emits through the process-wide handle; does nothing while it is empty.
void emit_app_event(const std::string& name, const Json& payload);
// Emits through `handle`; does nothing when it is null.
void emit_event(const AppHandle& handle, const std::string& name, const Json& payload);

// Payload of `files-changed`.
struct FilesChangedPayload {
  std::string folder;
};
void to_json(Json& j, const FilesChangedPayload& p);

// Payload of `git-sync-end`.
struct SyncEndPayload {
  bool ok = false;
  std::string message;
};
void to_json(Json& j, const SyncEndPayload& p);

// Payload of `git-sync-progress`: the stage ("receiving", "writing" or
// "sending") and `done` of `total`.
struct SyncProgressPayload {
  std::string stage;
  uint64_t done = 0;
  uint64_t total = 0;
};
void to_json(Json& j, const SyncProgressPayload& p);

// Emits `git-sync-progress` through the process-wide handle: the sync
// engine's progress sink (sync/progress.h), set at start-up.
void emit_sync_progress(const SyncProgress& progress);

// Emits `files-changed` {folder} through the process-wide handle.
void emit_files_changed(const std::string& folder);

// `emit_files_changed` for every watched folder of the data directory, in
// the layout's order (storage/files/data_layout.h): what a completed pull may have
// changed.
void emit_pulled_folders();

struct RecordedEvent {
  std::string name;
  Json payload;
};

// An emitter that keeps every event, for tests and the test tool. Safe to
// use from several threads.
class RecordingEmitter : public EventEmitter {
 public:
  void emit(const std::string& name, const Json& payload) override;

  std::vector<RecordedEvent> events() const;
  // Events of one name, in order.
  std::vector<RecordedEvent> events_named(const std::string& name) const;
  // Waits until at least `count` events have been recorded in total; false
  // when `timeout` passed first.
  bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace penlore
