/*
 * Turns one session's transcript, or its prompts when no transcript is found, into messages with a
 * title and a date. convert_session looks up the resume point, asks transcript_path for the file
 * and lets read_transcript stream it. Lines worth parsing go through parse_session_entry and then,
 * depending on is_codex, through claude_message or codex_event_message. A line that does not parse
 * or yields no text is dropped but still counted, so line numbers match the file. The title and
 * date are worked out last, from the collected messages and the session's first_ts.
 */
#include "capture/transcript.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

#include "capture/line_reader.h"
#include "secrets/redact.h"
#include "utils/datetime.h"
#include "utils/folder_walk.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr size_t kTitleChars = 40;
// The part of a first line that is masked before the title is cut from it:
// far more than a title, so that no token reaching into the title is cut.
constexpr size_t kTitleSourceBytes = 4096;
constexpr std::string_view kUntitled = "Untitled session";
// 9999-12-31T23:59:59.999Z: later instants have no four-digit year.
constexpr uint64_t kLastCalendarMs = 253402300799999ULL;

constexpr std::array<std::string_view, 4> kSkippedTypes = {"system", "agent-name",
                                                           "queue-operation",
                                                           "file-history-snapshot"};

// A member that must be a text when present; null counts as absent.
bool read_optional_text(std::optional<StrictJson>& member, std::optional<std::string>& out) {
  if (!member || member->is_null()) return true;
  if (!member->is_string()) return false;
  out = std::move(member->get_ref<std::string&>());
  return true;
}

bool read_optional_bool(const std::optional<StrictJson>& member, bool& out) {
  if (!member || member->is_null()) return true;
  if (!member->is_boolean()) return false;
  out = member->get<bool>();
  return true;
}

std::optional<StrictJson> non_null(std::optional<StrictJson>& member) {
  if (!member || member->is_null()) return std::nullopt;
  return std::move(member);
}

// The line's `timestamp` as local "%H:%M:%S", or empty.
std::string message_time(const SessionEntry& entry) {
  // A missing or unreadable time stamp does not drop the message; it only leaves its time empty.
  if (!entry.timestamp) return {};
  auto instant = parse_rfc3339(*entry.timestamp);
  return instant ? local_time_text(*instant, "%H:%M:%S") : std::string();
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

// A line before the resume point matters only when it is a "custom-title"
// line; one that cannot contain that text (not even through a \u escape)
// need not be parsed.
bool may_be_custom_title(std::string_view line) {
  return line.find("custom-title") != std::string_view::npos ||
         line.find("\\u") != std::string_view::npos;
}

std::optional<CapturedMessage> claude_message(const SessionEntry& entry) {
  std::string time = message_time(entry);
  if (!entry.message) return std::nullopt;
  const StrictJson& message = *entry.message;
  std::string role;
  const StrictJson* content = nullptr;
  if (message.is_object()) {
    if (auto it = message.find("role"); it != message.end() && it->is_string()) {
      role = it->get<std::string>();
    }
    if (auto it = message.find("content"); it != message.end()) content = &*it;
  }
  auto text = message_text(content);
  if (!text || is_blank(*text)) return std::nullopt;
  if (role != "user" && role != "assistant") return std::nullopt;
  return CapturedMessage{std::move(role), std::move(*text), std::move(time)};
}

bool matches_codex_name(const std::string& path, std::string_view id) {
  const std::filesystem::path file(path);
  if (file.extension() != ".jsonl") return false;
  std::string name = file.filename().native();
  return is_valid_utf8(name) && name.find(id) != std::string::npos;
}

// The first file "<sessions>/<year>/<month>/<day>/*<id>*.jsonl".
std::filesystem::path codex_transcript_path(const std::filesystem::path& home,
                                            std::string_view search_id) {
  const std::string sessions = (home / ".codex" / "sessions").native();
  std::string found;
  walk_folder(sessions, [&](const FolderEntry& entry) {
    // The entry's depth below the sessions folder: 3 for the day folders' entries.
    const auto level = std::count(entry.path.begin() + sessions.size(), entry.path.end(), '/') - 1;
    // A path ending in "/2025/01/02/a.jsonl" below the sessions folder has four slashes there, so
    // its level is 3, while year, month and day folders have 0, 1 and 2 and are walked into. A
    // folder found at level 3 is not entered.
    if (level < 3) return WalkStep::go_on;
    if (matches_codex_name(entry.path, search_id)) {
      found = entry.path;
      return WalkStep::stop;
    }
    return WalkStep::skip_folder;
  });
  if (!found.empty()) return found;
  return std::filesystem::path(sessions) / (std::string(search_id) + ".jsonl");
}

// Reads the transcript at `path` into `out` from the session's resume point.
Status read_transcript(const std::filesystem::path& path, const SessionState* resume,
                       ConvertedSession& out) {
  auto reader = LineReader::open(path);
  if (!reader) return reader.err();
  uint64_t start_line = resume ? resume->last_line_count : 0;
  uint64_t line_number = 0;
  uint64_t offset = 0;
  // Both a count and an offset are needed, because after a jump the lines are numbered from the
  // count. Otherwise reading starts at byte 0 and the count alone decides which lines are new.
  if (resume && start_line > 0 && resume->last_byte_offset > 0) {
    // Resume after the bytes already captured, unless the transcript was
    // shortened or replaced so that the offset no longer ends a line.
    auto usable = reader->line_starts_at(resume->last_byte_offset);
    if (!usable) return usable.err();
    if (*usable) {
      offset = resume->last_byte_offset;
      line_number = start_line;
    }
  }
  if (auto sought = reader->seek(offset); !sought) return sought;
  out.start_line = start_line;
  out.from_transcript = true;

  std::string_view line;
  for (;;) {
    auto more = reader->next(line);
    if (!more) return more.err();
    if (!*more) break;
    // Numbered before the checks below so that blank, broken and skipped lines count too. With a
    // start_line of 10, the eleventh line has index 10 and is the first that can give a message.
    const uint64_t index = line_number++;
    if (is_blank(line)) continue;
    if (index < start_line && !may_be_custom_title(line)) continue;
    auto entry = parse_session_entry(line);
    if (!entry) continue;
    // Handled before the start_line test, so a title set in lines already captured is still found
    // when reading from the top. A later title overwrites an earlier one.
    if (entry->type == "custom-title") {
      if (entry->custom_title) out.custom_title = std::move(entry->custom_title);
      continue;
    }
    if (index < start_line) continue;
    if (entry->is_snapshot_update || entry->is_meta) continue;
    if (std::find(kSkippedTypes.begin(), kSkippedTypes.end(), entry->type) != kSkippedTypes.end()) {
      continue;
    }
    std::optional<CapturedMessage> message;
    if (out.is_codex) {
      if (entry->type == "event_msg") message = codex_event_message(*entry);
    } else {
      message = claude_message(*entry);
    }
    if (message) out.messages.push_back(std::move(*message));
  }
  // Both values describe the same place, just past the last complete line; the resume code above
  // relies on a count and an offset that agree.
  out.line_count = line_number;
  out.byte_offset = reader->offset();
  return ok_status();
}

}  // namespace

std::optional<SessionEntry> parse_session_entry(std::string_view line) {
  auto members = parse_json_members(line, {"type", "message", "timestamp", "customTitle",
                                           "isMeta", "isSnapshotUpdate", "payload"});
  if (!members) return std::nullopt;
  // Positions in `m` follow the order of the names above, so reordering or inserting a name means
  // changing the indexes below.
  auto& m = *members;
  if (!m[0] || !m[0]->is_string()) return std::nullopt;
  SessionEntry entry;
  entry.type = std::move(m[0]->get_ref<std::string&>());
  entry.message = non_null(m[1]);
  if (!read_optional_text(m[2], entry.timestamp)) return std::nullopt;
  if (!read_optional_text(m[3], entry.custom_title)) return std::nullopt;
  if (!read_optional_bool(m[4], entry.is_meta)) return std::nullopt;
  if (!read_optional_bool(m[5], entry.is_snapshot_update)) return std::nullopt;
  entry.payload = non_null(m[6]);
  return entry;
}

std::optional<CapturedMessage> codex_event_message(const SessionEntry& entry) {
  if (!entry.payload) return std::nullopt;
  std::string time = message_time(entry);
  if (entry.type != "event_msg" || !entry.payload->is_object()) return std::nullopt;
  const StrictJson& payload = *entry.payload;
  auto type = payload.find("type");
  if (type == payload.end() || !type->is_string()) return std::nullopt;
  std::string role;
  if (*type == "user_message") {
    role = "user";
  } else if (*type == "agent_message") {
    role = "assistant";
  } else {
    return std::nullopt;
  }
  auto message = payload.find("message");
  if (message == payload.end() || !message->is_string()) return std::nullopt;
  const auto& text = message->get_ref<const std::string&>();
  if (is_blank(text)) return std::nullopt;
  return CapturedMessage{std::move(role), text, std::move(time)};
}

std::optional<std::string> message_text(const StrictJson* content) {
  if (!content) return std::nullopt;
  if (const std::string* text = json_string(*content)) {
    if (text->starts_with("<command-name>") || text->starts_with("<local-command-caveat>")) {
      return std::nullopt;
    }
    return *text;
  }
  if (content->is_array()) {
    // Stays unset until a part has text, which keeps an array without text parts apart from one
    // whose text is empty. The parts "a", an image and "b" give "a\nb".
    std::optional<std::string> joined;
    for (const StrictJson& part : *content) {
      const std::string* text = content_part_text(part);
      if (!text) continue;
      if (joined) {
        joined->push_back('\n');
        joined->append(*text);
      } else {
        joined = *text;
      }
    }
    return joined;
  }
  return std::nullopt;
}

const std::string* content_part_text(const StrictJson& part) {
  if (!part.is_object()) return nullptr;
  auto type = part.find("type");
  if (type == part.end() || !type->is_string()) return nullptr;
  const auto& kind = type->get_ref<const std::string&>();
  if (kind != "text" && kind != "input_text" && kind != "output_text") return nullptr;
  auto text = part.find("text");
  return text == part.end() ? nullptr : json_string(*text);
}

std::optional<std::filesystem::path> transcript_path(const std::filesystem::path& home,
                                                     const SessionAggregate& session) {
  if (session.is_codex) {
    std::string_view search_id = session.session_id;
    // The prefix belongs to the session id only, and the files are searched for the bare id:
    // "codex:ab12" looks for "ab12".
    if (search_id.starts_with(kCodexIdPrefix)) search_id.remove_prefix(kCodexIdPrefix.size());
    return codex_transcript_path(home, search_id);
  }
  std::string folder = session.project;
  // "/home/me/app" becomes "-home-me-app". With every '/' gone the text is a single path
  // component, so the test below has only ".", ".." and NUL to refuse.
  std::replace(folder.begin(), folder.end(), '/', '-');
  // The project comes from the history file: it must not lead out of the
  // projects folder.
  if (folder == "." || folder == ".." || folder.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return home / ".claude" / "projects" / folder / (session.session_id + ".jsonl");
}

std::string session_title(const std::optional<std::string>& custom_title,
                          const std::vector<CapturedMessage>& messages) {
  // A title also names the file and shows in listings: a token typed into a
  // prompt is masked before the title is cut from it (the message itself is
  // kept as written).
  if (custom_title && !custom_title->empty()) return redact_secrets(*custom_title);
  for (const CapturedMessage& message : messages) {
    if (message.role != "user") continue;
    std::string_view line = message.content;
    // Without a line feed, find returns the largest size_t, so min falls back to the 4096 bytes.
    line = line.substr(0, std::min(line.find('\n'), kTitleSourceBytes));
    const std::string masked = redact_secrets(line);
    std::string_view content = masked;
    size_t end = 0;
    // `end` counts bytes while `i` counts characters: 40 letters of two bytes each make a title of
    // 80 bytes. A shorter line stops the loop at its end.
    for (size_t i = 0; i < kTitleChars && end < content.size(); ++i) next_char(content, end);
    // trim also takes the '\r' of a "\r\n" line end.
    return std::string(trim(content.substr(0, end)));
  }
  return std::string(kUntitled);
}

std::string session_date(uint64_t ms) {
  // The test also keeps the cast below in range, as a signed 64-bit number holds each value up to
  // this limit.
  if (ms > kLastCalendarMs) return timestamp_text(now());
  return timestamp_text(TimePoint(std::chrono::milliseconds(static_cast<int64_t>(ms))));
}

Result<ConvertedSession> convert_session(
    const SessionAggregate& session,
    const std::unordered_map<std::string, SessionState>& captured_sessions) {
  ConvertedSession out;
  out.session_id = session.session_id;
  out.project = session.project;
  // Must be set before read_transcript runs, which chooses the message format by it.
  out.is_codex = session.is_codex;
  auto entry = captured_sessions.find(session.session_id);
  const SessionState* resume = entry == captured_sessions.end() ? nullptr : &entry->second;

  auto path = transcript_path(assistant_home(), session);
  struct stat info {};
  // A failure of stat for whatever reason leads to the prompts. Once stat succeeds, a failed read
  // ends the conversion with an error instead, so prompts are not mixed with a partly read
  // transcript.
  if (path && ::stat(path->c_str(), &info) == 0) {
    if (auto read = read_transcript(*path, resume, out); !read) return read.err();
  } else {
    for (const std::string& prompt : session.prompts) {
      out.messages.push_back(CapturedMessage{"user", prompt, {}});
    }
  }
  // Both inputs cover only what this conversion read, so for a resumed session the title can come
  // from a later prompt than the session's first.
  out.title = session_title(out.custom_title, out.messages);
  out.date = session_date(session.first_ts);
  return out;
}

}  // namespace penlore
