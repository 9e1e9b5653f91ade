// Session transcripts: finds the transcript Claude Code or Codex wrote for a
// session and turns the lines not yet captured into user and assistant
// messages, with a title and a date for the conversation.
//
// The transcripts belong to the assistants and are only read, streamed line
// by line. Stateless; runs on the capture run's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "capture/capture_state.h"
#include "capture/history.h"
#include "capture/strict_json.h"
#include "utils/result.h"

namespace penlore {

struct CapturedMessage {
  std::string role;     // "user" or "assistant"
  std::string content;  // exactly as extracted, untrimmed
  std::string time;     // local "%H:%M:%S", or empty
};

struct ConvertedSession {
  std::string title;
  std::string date;  // time stamp text of the session's `first_ts`
  std::string session_id;
  std::string project;
  std::vector<CapturedMessage> messages;
  // Complete transcript lines in the file; 0 when no transcript was read.
  uint64_t line_count = 0;
  bool is_codex = false;

  // Where this conversion resumed: the first line it could take messages
  // from (0 for the whole transcript).
  uint64_t start_line = 0;
  // Byte offset just past the last complete line read.
  uint64_t byte_offset = 0;
  // False when there was no transcript and the prompts became the messages.
  bool from_transcript = false;
  // The last "custom-title" value among the lines read, if any.
  std::optional<std::string> custom_title;
};

// One transcript line. A line is a `SessionEntry` only when it is one JSON
// object with a text `type`, and the other members, when present and not
// null, have their types; a member named twice disqualifies it.
struct SessionEntry {
  std::string type;
  std::optional<StrictJson> message;
  std::optional<std::string> timestamp;
  std::optional<std::string> custom_title;
  bool is_meta = false;
  bool is_snapshot_update = false;
  std::optional<StrictJson> payload;
};

std::optional<SessionEntry> parse_session_entry(std::string_view line);

// The message of a Codex "event_msg" line, or nothing.
std::optional<CapturedMessage> codex_event_message(const SessionEntry& entry);

// The text of a Claude Code message's `content` (nullptr: absent), or nothing.
std::optional<std::string> message_text(const StrictJson* content);

// The text of one element of a content array, or nullptr.
const std::string* content_part_text(const StrictJson& part);

// The transcript file of a session under `home` (for Codex, the first
// matching file of a day folder, else the fallback name in the sessions
// folder); nothing when the session's project cannot name a folder.
std::optional<std::filesystem::path> transcript_path(const std::filesystem::path& home,
                                                     const SessionAggregate& session);

// Converts the transcript lines after the session's recorded line count into
// messages; without a transcript, the session's prompts become the messages.
// Fails when the transcript cannot be opened or read, or holds a line that is
// not UTF-8.
Result<ConvertedSession> convert_session(
    const SessionAggregate& session,
    const std::unordered_map<std::string, SessionState>& captured_sessions);

// The title rule: a non-empty custom title, else the first line of the first
// 40 characters of the first user message (trimmed), else "Untitled session".
std::string session_title(const std::optional<std::string>& custom_title,
                          const std::vector<CapturedMessage>& messages);

// `ms` since the epoch as local time stamp text; the current time when it
// lies outside the calendar's range.
std::string session_date(uint64_t ms);

}  // namespace penlore
