/*
 * Carries named events with JSON payloads from the desktop side to whichever emitter the
 * process-wide cell holds. The typed helpers build a payload struct, which its to_json overload
 * turns into JSON on the way into emit_app_event. That takes a copy of the handle and calls its
 * emit. RecordingEmitter is the emitter that stores events in a list under its own mutex.
 */
#include "lib/events.h"

#include <atomic>
#include <iterator>
#include <string_view>

#include "storage/files/data_layout.h"

namespace penlore {
namespace {

// Written once, then only read: a mutex keeps the shared_ptr copy safe and
// costs nothing next to an emit.
std::mutex g_cell_mutex;
AppHandle g_cell;

}  // namespace

void set_app_handle(AppHandle handle) {
  std::lock_guard lock(g_cell_mutex);
  if (!g_cell) g_cell = std::move(handle);
}

AppHandle app_handle() {
  std::lock_guard lock(g_cell_mutex);
  // The copy keeps the emitter alive and lets the caller emit after the lock is released.
  return g_cell;
}

void emit_event(const AppHandle& handle, const std::string& name, const Json& payload) {
  if (handle) handle->emit(name, payload);
}

void emit_app_event(const std::string& name, const Json& payload) {
  emit_event(app_handle(), name, payload);
}

void to_json(Json& j, const FilesChangedPayload& p) {
  j = Json::object();
  j["folder"] = p.folder;
}

void to_json(Json& j, const SyncEndPayload& p) {
  j = Json::object();
  j["ok"] = p.ok;
  j["message"] = p.message;
}

void to_json(Json& j, const SyncProgressPayload& p) {
  j = Json::object();
  j["stage"] = p.stage;
  j["done"] = p.done;
  j["total"] = p.total;
}

void emit_sync_progress(const SyncProgress& progress) {
  static constexpr const char* kStageNames[] = {"receiving", "writing", "sending"};
  // The stage's value indexes the names, so sending at 2 needs exactly 3 entries.
  static_assert(std::size(kStageNames) == static_cast<size_t>(SyncStage::sending) + 1);
  emit_app_event(kGitSyncProgressEvent,
                 SyncProgressPayload{kStageNames[static_cast<size_t>(progress.stage)], progress.done,
                                     progress.total});
}

void emit_files_changed(const std::string& folder) {
  emit_app_event(kFilesChangedEvent, FilesChangedPayload{folder});
}

void emit_pulled_folders() {
  for (std::string_view folder : kWatchedFolders) emit_files_changed(std::string(folder));
}

void RecordingEmitter::emit(const std::string& name, const Json& payload) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({name, payload});
  }
  // Notified after the lock is released, so a woken waiter can take the mutex at once.
  changed_.notify_all();
}

std::vector<RecordedEvent> RecordingEmitter::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> RecordingEmitter::events_named(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

bool RecordingEmitter::wait_for_count(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count is tested before waiting, so events recorded earlier satisfy it immediately; those
  // removed by clear no longer count.
  return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

void RecordingEmitter::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace penlore
