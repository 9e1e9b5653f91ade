/*
 * Writes the sync's lines to standard error and to an optional sink, and passes its progress to a
 * second sink after dropping repeats. Both sinks are atomic function pointers, so one thread may
 * set them while another reports.
 */
#include "sync/progress.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include "secrets/redact.h"
#include "utils/path_text.h"

namespace penlore {

namespace {

std::atomic<SyncLineSink> sync_line_sink{nullptr};
std::atomic<SyncProgressSink> sync_progress_sink{nullptr};

struct Passed {
  SyncStage stage;
  uint64_t total;
  uint64_t percent;
};
// Kept per thread, so a sync on one thread does not suppress the reports of another.
thread_local std::optional<Passed> t_last_passed;

}  // namespace

void set_sync_line_sink(SyncLineSink sink) { sync_line_sink.store(sink); }

void print_sync_line(std::string_view text) {
  // A line quotes paths, whose bytes need not be UTF-8: the log reads them
  // as the answers name them.
  std::string line = redact_secrets(shown_text(std::string("[penlore] ") + std::string(text)));
  if (SyncLineSink sink = sync_line_sink.load()) sink(line);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void set_sync_progress_sink(SyncProgressSink sink) { sync_progress_sink.store(sink); }

bool sync_progress_wanted() { return sync_progress_sink.load() != nullptr; }

void report_sync_progress(const SyncProgress& progress) {
  SyncProgressSink sink = sync_progress_sink.load();
  // A total of 0 has to stop here, before the division below.
  if (!sink || progress.total == 0) return;
  // Whole percentages drop the repeats: 4 of 300 and 5 of 300 both give 1, so the second is not
  // passed on.
  const Passed now{progress.stage, progress.total, std::min(progress.done, progress.total) * 100 / progress.total};
  if (t_last_passed && t_last_passed->stage == now.stage && t_last_passed->total == now.total &&
      t_last_passed->percent == now.percent) {
    return;
  }
  t_last_passed = now;
  sink(progress);
}

}  // namespace penlore
