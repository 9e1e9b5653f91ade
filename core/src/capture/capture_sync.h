// Capture with Git: a capture run followed by a commit and sync of what it
// wrote, and the start-up cycle that pulls first.
//
// Runs on the caller's thread; the commit and sync hold the network lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "capture/capture_result.h"
#include "sync/commit_sync.h"
#include "utils/result.h"

namespace penlore {

inline constexpr const char* kCaptureCommitMessage = "auto: capture conversations";

struct CaptureSyncResult {
  CaptureResult capture;
  // The outcome of the commit and sync; absent when nothing was committed
  // (a dry run, or a run that wrote nothing).
  std::optional<SyncOutcome> sync;
};

// `run_capture`, then, when it wrote a session, `commit_and_sync_locked`
// with "auto: capture conversations". An error of either is returned.
Result<CaptureSyncResult> capture_and_sync(const std::filesystem::path& data_dir,
                                           const std::optional<std::string>& filter,
                                           bool dry_run);

// One automatic capture cycle: the pull's report, then the capture and its
// commit and sync.
struct AutoSyncReport {
  std::optional<CaptureResult> capture;
  std::optional<std::string> pull_message;
  std::optional<std::string> cycle_error;
  std::optional<SyncOutcome> sync;
  bool recovered = false;
  bool pulled = false;
  // What the pull before the capture kept (PullResult); the sync's own are
  // in `sync`.
  MergeResolution kept;
};

// Pull, capture, commit and sync. Never fails: a failed pull is reported in
// `pull_message`, a failed capture or commit in `cycle_error`.
AutoSyncReport auto_capture_cycle(const std::filesystem::path& data_dir);

}  // namespace penlore
