// The short-lived threads that commit and sync the data directory after a
// change, and the events that bracket them.
//
// A command that changed files hands a commit message to one of the
// spawners and returns at once; the thread runs `commit_and_sync_locked`
// (which serialises network work across threads and processes) and, where
// the user waits for it, reports through `git-sync-end`.
//
// Every thread is detached and guarded (thread_guard.h).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "lib/events.h"
#include "utils/result.h"

namespace penlore {

struct SyncOutcome;

// The `git-sync-end` payload of one commit-and-sync run: ok false with the
// humanised git message on a local failure or a failed push; otherwise the
// status text from whether a remote is set and what the run did. Files the
// commit left out make it ok false, named after that text.
SyncEndPayload sync_end_payload(const Result<SyncOutcome>& result, bool remote_set);

// Emits `git-sync-start` through `app` (the process-wide handle when null,
// read once here, so that both events go through one handle or are skipped
// together) and starts `run_background_sync` on the data directory `root`.
// Used through after_write (commands/files/after_write.h).
void spawn_background_sync(std::filesystem::path root, std::string message, AppHandle app = nullptr);

// Commits and syncs the data directory `root` with `message`, emits
// `git-sync-end` through `app` (when set), and writes a "background sync"
// sync log when the run failed.
void run_background_sync(const std::filesystem::path& root, const std::string& message,
                         const AppHandle& app);

// Commits and syncs quietly: no events, outcome and errors dropped (clips,
// screenshots and imports; the next sync picks up what failed).
void run_commit_and_sync(const std::filesystem::path& dir, const std::string& message);
void spawn_commit_and_sync(std::filesystem::path dir, std::string message);

// A piece of git work the user started and waits for (the tray's sync and
// capture, the sync after the setup wizard): emits `git-sync-start` first
// when `emit_start` is set, runs `work` and emits `git-sync-end` with ok and
// the work's status or error text, unchanged.
void run_reported_git_work(const AppHandle& app, bool emit_start,
                           const std::function<Result<std::string>()>& work);
void spawn_reported_git_work(std::string thread_name, AppHandle app, bool emit_start,
                             std::function<Result<std::string>()> work);

}  // namespace penlore
