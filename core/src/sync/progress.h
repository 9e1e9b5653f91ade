// What the sync engine tells while it works: the "[penlore] " lines on
// standard error, and the progress of its long steps.
//
// A pull or join of many notes spends minutes in three steps: receiving the
// remote's objects, writing the notes into the working tree, and sending
// this machine's commits. Each reports how far it is to the progress sink,
// which the application sets at start-up to tell its windows; without a
// sink nothing is reported and git is not asked for its progress.
#pragma once

#include <cstdint>
#include <string_view>

namespace penlore {

// Writes "[penlore] " + `text` and a line feed to standard error in one
// write, with secrets masked: git's output, which these lines quote, can
// carry credentials.
void print_sync_line(std::string_view text);

// Where each line goes besides standard error: the application's log file,
// so that a start from the menu or at login leaves a record. Set at start-up;
// the sink is called on whichever thread prints, with the masked line
// without its line feed.
using SyncLineSink = void (*)(std::string_view line);
void set_sync_line_sink(SyncLineSink sink);

enum class SyncStage {
  // The remote's objects coming in (git fetch).
  receiving,
  // Notes written into the working tree.
  writing,
  // This machine's commits going out (git push).
  sending,
};

// `done` of `total` (never 0) of one stage; a stage may start again from 0
// (git counts its phases apart: objects, then deltas).
struct SyncProgress {
  SyncStage stage = SyncStage::receiving;
  uint64_t done = 0;
  uint64_t total = 0;
};

using SyncProgressSink = void (*)(const SyncProgress& progress);
// Set at start-up; called on the thread of the sync that reports.
void set_sync_progress_sink(SyncProgressSink sink);

// A sink is set: the steps that can report should.
bool sync_progress_wanted();

// Passes `progress` to the sink when its stage differs from the last one
// this thread passed on, or its whole percentage does: at most about a
// hundred reports a stage, however many files or objects.
void report_sync_progress(const SyncProgress& progress);

}  // namespace penlore
