/*
 * Joins the capture run to Git: a commit and sync follows only when the run wrote at least one
 * session. The explicit command stops at the first error and returns it, while the automatic cycle
 * pulls first and records failures in its report.
 */
#include "capture/capture_sync.h"

#include <sys/stat.h>

#include "capture/capture_run.h"

namespace penlore {
namespace {

bool wrote_sessions(const CaptureResult& result) {
  return result.new_sessions > 0 || result.updated_sessions > 0;
}

}  // namespace

Result<CaptureSyncResult> capture_and_sync(const std::filesystem::path& data_dir,
                                           const std::optional<std::string>& filter,
                                           bool dry_run) {
  auto captured = run_capture(data_dir, filter, dry_run);
  if (!captured) return captured.err();
  CaptureSyncResult result{*captured, std::nullopt};
  // A dry run may still count sessions, so it is tested by itself to keep it from committing.
  if (dry_run || !wrote_sessions(result.capture)) return result;
  auto synced = commit_and_sync_locked(data_dir, kCaptureCommitMessage);
  if (!synced) return synced.err();
  result.sync = *synced;
  return result;
}

AutoSyncReport auto_capture_cycle(const std::filesystem::path& data_dir) {
  PullReport pull = pre_sync_pull(data_dir);
  AutoSyncReport report;
  report.pull_message = pull.pull_message;
  report.recovered = pull.recovered;
  report.pulled = pull.pulled;
  report.kept = std::move(pull.kept);
  struct stat info {};
  // Checked after the pull; without a data directory the report carries the pull's outcome alone.
  if (::stat(data_dir.c_str(), &info) != 0) return report;
  auto captured = run_capture(data_dir, std::nullopt, false);
  if (!captured) {
    report.cycle_error = captured.error();
    return report;
  }
  if (wrote_sessions(*captured)) {
    auto synced = commit_and_sync_locked(data_dir, kCaptureCommitMessage);
    if (!synced) {
      report.cycle_error = synced.error();
      return report;
    }
    report.sync = *synced;
  }
  // Set last, so a report with a cycle error has no capture result.
  report.capture = *captured;
  return report;
}

}  // namespace penlore
