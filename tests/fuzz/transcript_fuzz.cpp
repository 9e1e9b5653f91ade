// Transcript and history lines, and the head of a conversation file, on any
// text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "capture/conversation_file.h"
#include "capture/strict_json.h"
#include "capture/transcript.h"
#include "utils/datetime.h"

using namespace penlore;

// The same bytes go to three readers in turn, whether or not an earlier one accepts them. No
// result is compared, so an input fails only by a crash or what the fuzzer itself detects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto entry = parse_session_entry(text)) {
    (void)codex_event_message(*entry);
    if (entry->message && entry->message->is_object()) {
      // A message without this key goes on as null, since end() must not be dereferenced.
      auto content = entry->message->find("content");
      (void)message_text(content == entry->message->end() ? nullptr : &*content);
    }
    if (entry->timestamp) (void)parse_rfc3339(*entry->timestamp);
  }
  if (auto members = parse_json_members(text, {"display", "timestamp", "sessionId", "ts"})) {
    for (const auto& member : *members) {
      // A slot can be empty even when the parse succeeds.
      if (member) (void)json_u64(*member);
    }
  }
  (void)parse_conversation_head(text);
  return 0;
}
