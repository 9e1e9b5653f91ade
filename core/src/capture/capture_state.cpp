/*
 * Turns the JSON state file into a CaptureState and back. Loading parses the top-level members and
 * hands each session entry to its own parser; one wrong value at either level rejects the whole
 * text, and the loader then falls back to the default state. Saving builds the full text before it
 * writes. Writer and parser share no list of fields, so a field added to one must be added to the
 * other.
 */
#include "capture/capture_state.h"

#include <fmt/format.h>

#include <iterator>
#include <optional>

#include "capture/strict_json.h"
#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"

namespace penlore {
namespace {

// The first three members are required. Nothing is returned when one is absent or of the wrong
// type, and the caller then drops the whole state, not just this entry.
std::optional<SessionState> session_from_json(const StrictJson& value) {
  if (!value.is_object()) return std::nullopt;
  // The entry object was built with repeated keys rejected, so each key is
  // read once; keys of its own are ignored.
  SessionState session;
  auto count = value.find("last_line_count");
  auto path = value.find("output_path");
  auto ts = value.find("last_capture_ts");
  if (count == value.end() || path == value.end() || ts == value.end()) return std::nullopt;
  auto count_value = json_u64(*count);
  const std::string* path_value = json_string(*path);
  auto ts_value = json_u64(*ts);
  if (!count_value || !path_value || !ts_value) return std::nullopt;
  session.last_line_count = *count_value;
  session.output_path = *path_value;
  session.last_capture_ts = *ts_value;
  // May be absent, which leaves the offset at 0, but a present value of the wrong type still
  // rejects the entry.
  if (auto offset = value.find("last_byte_offset"); offset != value.end()) {
    auto offset_value = json_u64(*offset);
    if (!offset_value) return std::nullopt;
    session.last_byte_offset = *offset_value;
  }
  return session;
}

std::optional<CaptureState> parse_capture_state(std::string_view text) {
  // Results come back in the order of these names, so the indices below must change together with
  // this list.
  auto members = parse_json_members(
      text, {"history_byte_offset", "codex_history_byte_offset", "captured_sessions"},
      NestedDuplicates::kReject);
  if (!members) return std::nullopt;
  const auto& [history, codex, sessions] =
      std::tie((*members)[0], (*members)[1], (*members)[2]);
  CaptureState state;
  if (!history) return std::nullopt;
  auto history_offset = json_u64(*history);
  if (!history_offset) return std::nullopt;
  state.history_byte_offset = *history_offset;
  // Without this member the offset stays 0 and the Codex history is read from its start.
  if (codex) {
    auto codex_offset = json_u64(*codex);
    if (!codex_offset) return std::nullopt;
    state.codex_history_byte_offset = *codex_offset;
  }
  if (sessions) {
    if (!sessions->is_object()) return std::nullopt;
    state.captured_sessions.reserve(sessions->size());
    for (const auto& [id, value] : sessions->items()) {
      auto session = session_from_json(value);
      if (!session) return std::nullopt;
      state.captured_sessions.emplace(id, std::move(*session));
    }
  }
  return state;
}

}  // namespace

std::filesystem::path capture_state_path(const std::filesystem::path& data_dir) {
  return metadata_path(data_dir, MetadataFile::capture_state);
}

CaptureState load_capture_state(const std::filesystem::path& path) {
  // One entry a session: generous, but bounded and never waiting on a FIFO.
  auto text = read_small_text_file(path, 256ull << 20);
  if (!text) return CaptureState{};
  // Text that does not parse gives zero offsets and no sessions, so both histories are read again
  // from the start.
  return parse_capture_state(*text).value_or(CaptureState{});
}

std::string capture_state_text(const CaptureState& state) {
  // Written by hand rather than through an ordered JSON object: that one
  // inserts in linear time per key, and the session map can be large.
  auto quoted = [](const std::string& text) {
    // The replace handler writes U+FFFD for invalid UTF-8 in an id or path, where the default
    // handler would throw.
    return StrictJson(text).dump(-1, ' ', false, StrictJson::error_handler_t::replace);
  };
  std::string out = fmt::format(
      "{{\n  \"history_byte_offset\": {},\n  \"codex_history_byte_offset\": {},\n"
      "  \"captured_sessions\": ",
      state.history_byte_offset, state.codex_history_byte_offset);
  if (state.captured_sessions.empty()) {
    out += "{}";
  } else {
    out += "{";
    const char* separator = "\n";
    for (const auto& [id, session] : state.captured_sessions) {
      fmt::format_to(std::back_inserter(out),
                     "{}    {}: {{\n      \"last_line_count\": {},\n      \"output_path\": {},\n"
                     "      \"last_capture_ts\": {},\n      \"last_byte_offset\": {}\n    }}",
                     separator, quoted(id), session.last_line_count, quoted(session.output_path),
                     session.last_capture_ts, session.last_byte_offset);
      // Set after the first entry, so commas stand only between entries and none trails the last
      // one.
      separator = ",\n";
    }
    out += "\n  }";
  }
  out += "\n}";
  return out;
}

Status save_capture_state(const CaptureState& state, const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    if (auto made = create_dirs(path.parent_path()); !made) return made;
  }
  return write_file_atomically(path, capture_state_text(state));
}

}  // namespace penlore
