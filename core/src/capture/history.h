// Intake of the assistants' prompt-history files (`~/.claude/history.jsonl`,
// `~/.codex/history.jsonl`): the lines appended since the offset kept in the
// capture state, grouped by session.
//
// Runs on the capture run's thread; takes no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "capture/capture_state.h"
#include "utils/result.h"

namespace penlore {

enum class HistoryKind { kClaudeCode, kCodex };

// The new activity of one session found in one history file in one run.
struct SessionAggregate {
  // Claude Code: the `sessionId`; Codex: "codex:" followed by `session_id`.
  std::string session_id;
  // Claude Code: the project of the session's first new line; Codex: "Codex".
  std::string project;
  // The new prompts of 1 to 199 bytes, in file order.
  std::vector<std::string> prompts;
  uint64_t first_ts = 0;  // ms since the epoch, smallest among the new lines
  uint64_t last_ts = 0;   // ms since the epoch, largest among the new lines
  bool is_codex = false;
};

using SessionMap = std::unordered_map<std::string, SessionAggregate>;

inline constexpr std::string_view kCodexIdPrefix = "codex:";

// The assistants' folders lie in the home folder; without one, the empty
// path (folders are then looked up relative to the working directory).
std::filesystem::path assistant_home();

// The history file of `kind` under `home`.
std::filesystem::path history_path(const std::filesystem::path& home, HistoryKind kind);

// True when an assistant's session id can name a file: one plain path
// component (not empty, no '/', no NUL, not "." or "..").
bool is_plain_session_id(std::string_view id);

// Reads the complete lines added to the history of `kind` since its offset in
// `state`, moves that offset past them, and returns the sessions with new
// lines. A missing file gives no sessions and keeps the offset. Lines that
// are blank, do not parse as the kind's record, or carry a session id that is
// not a plain file name are consumed and skipped.
Result<SessionMap> read_history_sessions(HistoryKind kind, CaptureState& state);

}  // namespace penlore
