/*
 * Runs one capture and sync on the data directory and answers with its counters, or with the error
 * wrapped in a message for the window.
 */
#include "commands/ai/capture_command.h"

#include <fmt/format.h>
#include <optional>

#include "capture/capture_sync.h"
#include "commands/command_rows.h"
#include "lib/json.h"
#include "utils/window_text.h"

namespace penlore {

PENLORE_JSON_RECORD(CaptureResult, new_sessions, updated_sessions, skipped)

Result<CaptureResult> capture_conversations(const std::filesystem::path& root) {
  auto run = capture_and_sync(root, std::nullopt, false);
  if (!run) return make_error(fmt::format(window_text("Capture failed: {}"), run.error()));
  // Only the counters are passed on; nothing in the answer tells how the sync went.
  return run->capture;
}

void register_capture_commands(CommandTable& table) {
  table.add(long_command("capture_conversations", capture_conversations, injected_data_dir()));
}

}  // namespace penlore
