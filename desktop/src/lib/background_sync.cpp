#include "lib/background_sync.h"

#include <fmt/format.h>

#include "lib/thread_guard.h"
#include "lib/thread_priority.h"
#include "sync/commit_sync.h"
#include "sync/git/git_errors.h"
#include "sync/git/git_runner.h"
#include "sync/logs.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

inline constexpr const char* kBackgroundSyncOperation = "background sync";

// What a pull of the run changed: the folders it may have touched (the file
// watcher announces only the first change of a folder in half a second, and
// a pull writes many).
void report_pulled_files(const Result<SyncOutcome>& result) {
  if (result && result->pulled_changes) emit_pulled_folders();
}

// The payload by the run's status alone.
SyncEndPayload status_payload(const Result<SyncOutcome>& result, bool remote_set) {
  if (!result) return {false, humanize_git_error(result.error())};
  const SyncOutcome& outcome = result.value();
  if (outcome.refusal) return {false, *outcome.refusal};
  if (outcome.push_error) return {false, humanize_git_error(*outcome.push_error)};
  if (outcome.postponed) return {false, postponed_sync_message(*outcome.postponed)};
  SyncEndPayload payload{true, window_text("No changes")};
  if (outcome.committed) {
    payload.message = remote_set ? window_text("Synced") : window_text("Saved locally");
  } else if (remote_set && outcome.pushed && outcome.sent) {
    payload.message = window_text("Pushed");
  }
  return payload;
}

}  // namespace

SyncEndPayload sync_end_payload(const Result<SyncOutcome>& result, bool remote_set) {
  SyncEndPayload payload = status_payload(result, remote_set);
  // What the merge kept stands in the folder whatever became of the push
  // (a refusal after the pull, say): named after the status.
  if (const std::string kept = result ? conflict_summary(result->kept) : std::string();
      !kept.empty()) {
    payload.message = fmt::format(window_text("{}; {}"), payload.message, kept);
  }
  // What stayed out is named after the status, which stays what it was: a
  // sync that went through did (the window keeps the answer in view while
  // it names a file).
  if (result && !result->left_out.empty()) {
    payload.message =
        fmt::format(window_text("{}. {}"), payload.message, left_out_message(result->left_out));
  }
  return payload;
}

void spawn_background_sync(std::filesystem::path root, std::string message, AppHandle app) {
  if (!app) app = app_handle();
  emit_event(app, kGitSyncStartEvent, nullptr);
  spawn_detached("background sync",
                 [root = std::move(root), message = std::move(message), app = std::move(app)] {
                   // The commit after a save: a keystroke right after it goes first.
                   lower_this_threads_priority(Background::behind_commands);
                   run_background_sync(root, message, app);
                 });
}

void run_background_sync(const std::filesystem::path& root, const std::string& message,
                         const AppHandle& app) {
  auto result = commit_and_sync_locked(root, message);
  report_pulled_files(result);
  SyncEndPayload payload = sync_end_payload(result, has_remote(root));
  emit_event(app, kGitSyncEndEvent, payload);
  // A failure, or a sync that went through and left files out: the notice's
  // link leads to the sync log.
  if (!payload.ok || (result && !result->left_out.empty())) {
    write_sync_log(kBackgroundSyncOperation, payload.ok, payload.message, std::nullopt);
  }
}

void run_commit_and_sync(const std::filesystem::path& dir, const std::string& message) {
  report_pulled_files(commit_and_sync_locked(dir, message));
}

void spawn_commit_and_sync(std::filesystem::path dir, std::string message) {
  spawn_detached("commit and sync", [dir = std::move(dir), message = std::move(message)] {
    lower_this_threads_priority(Background::behind_commands);
    run_commit_and_sync(dir, message);
  });
}

void run_reported_git_work(const AppHandle& app, bool emit_start,
                           const std::function<Result<std::string>()>& work) {
  if (emit_start) emit_event(app, kGitSyncStartEvent, nullptr);
  auto result = work();
  SyncEndPayload payload =
      result ? SyncEndPayload{true, result.value()} : SyncEndPayload{false, result.error()};
  emit_event(app, kGitSyncEndEvent, payload);
}

void spawn_reported_git_work(std::string thread_name, AppHandle app, bool emit_start,
                             std::function<Result<std::string>()> work) {
  spawn_detached(std::move(thread_name),
                 [app = std::move(app), emit_start, work = std::move(work)] {
                   run_reported_git_work(app, emit_start, work);
                 });
}

}  // namespace penlore
