// The persistent capture state `.metadata/capture_state.json`: how far each
// assistant history file has been read, and per captured session where its
// conversation file lies and how much of its transcript is in it.
//
// Read whole at the start of a capture run and written whole at its end; the
// run serialises itself (see capture_run.h), this module takes no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "utils/result.h"

namespace penlore {

struct SessionState {
  // Complete transcript lines consumed by the last capture.
  uint64_t last_line_count = 0;
  // The conversation file, relative to the data directory.
  std::string output_path;
  // The newest history time stamp (ms) the session had when last captured.
  uint64_t last_capture_ts = 0;
  // Byte offset in the transcript just past the consumed lines, so that the
  // next capture reads only what was appended; 0 when unknown (the lines are
  // then counted from the start).
  uint64_t last_byte_offset = 0;
};

struct CaptureState {
  uint64_t history_byte_offset = 0;
  uint64_t codex_history_byte_offset = 0;
  std::unordered_map<std::string, SessionState> captured_sessions;
};

// `<data dir>/.metadata/capture_state.json`.
std::filesystem::path capture_state_path(const std::filesystem::path& data_dir);

// Never fails: a missing, unreadable or malformed file gives the default state.
CaptureState load_capture_state(const std::filesystem::path& path);

// Writes the whole state (two-space pretty JSON, no final line feed),
// creating the parent folders.
Status save_capture_state(const CaptureState& state, const std::filesystem::path& path);

// The text `save_capture_state` writes.
std::string capture_state_text(const CaptureState& state);

}  // namespace penlore
