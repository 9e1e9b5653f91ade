/*
 * Stops with the error of the data directory check before any capture starts, and passes on only
 * the capture part of the run's result.
 */
#include "commands/capture_command.h"

#include <optional>

#include "capture/capture_sync.h"
#include "commands/note_changes.h"

namespace penlore {

Result<CaptureResult> capture_conversations(const std::filesystem::path& root) {
  if (auto ready = require_data_dir(root); !ready) return ready.err();
  auto run = capture_and_sync(root, std::nullopt, false);
  if (!run) return make_error("Capture failed: " + run.error());
  return run->capture;
}

}  // namespace penlore
