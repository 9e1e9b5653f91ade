/*
 * Reads the part of an assistant's history file that earlier runs have not consumed and groups its
 * lines by session. Each line goes through the parser for its assistant, which yields one common
 * form, and is then merged into the session map. The read offset lives in the capture state passed
 * in and moves forward only when the whole read succeeds, so a failed run can be repeated without
 * losing lines.
 */
#include "capture/history.h"

#include <sys/stat.h>

#include <limits>
#include <optional>

#include "capture/line_reader.h"
#include "capture/strict_json.h"
#include "utils/home.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

// Prompts longer than this (in bytes) are not kept in an aggregate.
constexpr size_t kMaxPromptBytes = 199;

struct HistoryLine {
  std::string session_id;
  uint64_t ts = 0;
  std::string project;
  std::string prompt;
};

// Nothing stands for both an absent member and one that is not a fitting number.
std::optional<uint64_t> take_u64(const std::optional<StrictJson>& member) {
  if (!member) return std::nullopt;
  return json_u64(*member);
}

// Takes a required text member, or nothing when it is absent or not a text.
std::optional<std::string> take_text(std::optional<StrictJson>& member) {
  if (!member || !member->is_string()) return std::nullopt;
  // Moves the text out of the member, so each member can be taken only once.
  return std::move(member->get_ref<std::string&>());
}

std::optional<HistoryLine> parse_claude_line(std::string_view line) {
  auto members = parse_json_members(line, {"display", "timestamp", "project", "sessionId"});
  if (!members) return std::nullopt;
  auto& m = *members;
  auto display = take_text(m[0]);
  auto ts = take_u64(m[1]);
  auto project = take_text(m[2]);
  auto id = take_text(m[3]);
  if (!display || !ts || !project || !id) return std::nullopt;
  return HistoryLine{std::move(*id), *ts, std::move(*project), std::move(*display)};
}

std::optional<HistoryLine> parse_codex_line(std::string_view line) {
  auto members = parse_json_members(line, {"session_id", "ts", "text"});
  if (!members) return std::nullopt;
  auto& m = *members;
  auto id = take_text(m[0]);
  auto seconds = take_u64(m[1]);
  auto text = take_text(m[2]);
  if (!id || !seconds || !text) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const uint64_t s = seconds.value();
  // Codex stamps are in seconds and are brought to milliseconds: 1700000000 becomes 1700000000000.
  // A value whose product would overflow is held at the maximum instead of wrapping to a small,
  // old time.
  uint64_t ms = s > kMax / 1000 ? kMax : s * 1000;
  return HistoryLine{std::move(*id), ms, "Codex", std::move(*text)};
}

void add_line(SessionMap& sessions, HistoryLine&& line, bool is_codex) {
  std::string key = is_codex ? std::string(kCodexIdPrefix) + line.session_id : line.session_id;
  // The key is passed as an lvalue and copied into the map, so it can still be moved into the
  // aggregate below.
  auto [it, inserted] = sessions.try_emplace(key);
  SessionAggregate& session = it->second;
  // The project comes from the first line seen for a session; later lines only widen the time
  // range and add prompts.
  if (inserted) {
    session.session_id = std::move(key);
    session.project = std::move(line.project);
    session.first_ts = session.last_ts = line.ts;
    session.is_codex = is_codex;
  }
  if (line.ts < session.first_ts) session.first_ts = line.ts;
  if (line.ts > session.last_ts) session.last_ts = line.ts;
  // An empty or overlong prompt is left out, but its time stamp has already counted as activity.
  if (!line.prompt.empty() && line.prompt.size() <= kMaxPromptBytes) {
    session.prompts.push_back(std::move(line.prompt));
  }
}

}  // namespace

std::filesystem::path assistant_home() {
  auto home = home_dir();
  return home ? *home : std::filesystem::path();
}

std::filesystem::path history_path(const std::filesystem::path& home, HistoryKind kind) {
  return home / (kind == HistoryKind::kCodex ? ".codex" : ".claude") / "history.jsonl";
}

// Accepts an id only if it can stand as a single path component, which rules out separators and
// the two dot names.
bool is_plain_session_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

Result<SessionMap> read_history_sessions(HistoryKind kind, CaptureState& state) {
  const bool is_codex = kind == HistoryKind::kCodex;
  uint64_t& stored_offset = is_codex ? state.codex_history_byte_offset : state.history_byte_offset;
  std::filesystem::path path = history_path(assistant_home(), kind);
  SessionMap sessions;

  struct stat info {};
  // A history file that cannot be found is no error: the map is empty and the stored offset stays
  // as it was.
  if (::stat(path.c_str(), &info) != 0) return sessions;

  auto reader = LineReader::open(path);
  if (!reader) return reader.err();
  auto size = reader->size();
  if (!size) return size.err();
  // A file shorter than the stored offset was cut or replaced, so it is read from the start: with
  // 5000 stored and a size of 1200, reading begins at 0.
  uint64_t start = *size < stored_offset ? 0 : stored_offset;
  // Only the bytes present now are read; whatever is appended meanwhile is
  // read by the next run, from the offset saved below.
  if (auto sought = reader->seek(start, *size); !sought) return sought.err();

  std::string_view line;
  for (;;) {
    auto more = reader->next(line);
    if (!more) return more.err();
    if (!*more) break;
    if (trim(line).empty()) continue;
    auto parsed = is_codex ? parse_codex_line(line) : parse_claude_line(line);
    // An unusable line is skipped without stopping the run, and the offset still moves past it, so
    // it is not tried again.
    if (!parsed || !is_plain_session_id(parsed->session_id)) continue;
    add_line(sessions, std::move(*parsed), is_codex);
  }
  stored_offset = reader->offset();
  return sessions;
}

}  // namespace penlore
