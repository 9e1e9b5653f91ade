// On-demand capture of the assistants' session logs: one capture run with
// its commit "auto: capture conversations" and sync, answered with the
// run's counters. The tray's capture item runs the same body on its own
// thread; the command runs on a worker-pool thread.
#pragma once

#include <filesystem>

#include "capture/capture_result.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

void to_json(Json& j, const CaptureResult& r);

// "Capture failed: ..." when the capture or its local commit fails; a failed
// push is no failure. `root` exists (the row refuses a missing one).
Result<CaptureResult> capture_conversations(const std::filesystem::path& root);

}  // namespace penlore
