// The capture run: turns the new activity of Claude Code and Codex sessions
// into one Markdown conversation per session under `conversations`, and
// keeps the capture state current.
//
// Runs on the caller's thread. Runs over one data directory are serialised
// across threads and processes by an flock on `.metadata/capture.lock`, so a
// start-up cycle and a capture command never interleave their state files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_result.h"
#include "capture/capture_state.h"
#include "capture/history.h"
#include "utils/result.h"

namespace penlore {

// Captures the sessions with new activity. With `filter`, only sessions whose
// project contains it are written (the others count as skipped). With
// `dry_run`, nothing is written and the state is not saved; each session that
// would be written is announced on standard output.
Result<CaptureResult> run_capture(const std::filesystem::path& data_dir,
                                  const std::optional<std::string>& filter, bool dry_run);

// The sessions of `sessions` that are new to the state or have activity newer
// than their last capture.
std::vector<SessionAggregate> filter_changed_sessions(SessionMap&& sessions,
                                                      const CaptureState& state);

// The conversation file (relative to `data_dir`) whose front matter names
// `session_id`, if any.
std::optional<std::string> find_session_file(const std::filesystem::path& data_dir,
                                             std::string_view session_id);

}  // namespace penlore
