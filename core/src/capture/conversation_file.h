// Conversation files: the path of a new conversation, its Markdown text, and
// reading back the head of one already written (to add to it).
//
// Pure text functions apart from the local time zone; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/transcript.h"

namespace penlore {

// The line that ends a file (or an update) cut at the line budget.
inline constexpr std::string_view kConversationTruncatedLine =
    "*...conversation truncated for brevity...*\n";

// "conversations/<%Y-%m>/<%m-%d>-<slug>.md" for a session's `date` and `title`.
std::string conversation_path(std::string_view date, std::string_view title);

// One character of a title as it may stand in a file name: itself, or '_'.
char32_t slugify_title_chars(char32_t c);

// The file name part made of a title (or a session id).
std::string slugify(std::string_view title);

// The whole text of a new conversation file.
std::string render_conversation(const ConvertedSession& session);

// The front matter and the title heading.
std::string render_conversation_head(std::string_view title, std::string_view date,
                                     std::string_view session_id, std::string_view project,
                                     bool is_codex, uint64_t user_messages);

// The message blocks, cut after the block that passes 300 lines.
std::string render_message_blocks(const std::vector<CapturedMessage>& messages);

// Number of messages whose role is exactly "user".
uint64_t count_user_messages(const std::vector<CapturedMessage>& messages);

// What an update needs of a conversation file this system wrote earlier.
struct ConversationHead {
  std::string title;
  std::string date;
  std::optional<std::string> project;
  uint64_t user_messages = 0;
  // Everything after the title heading: the message blocks written so far.
  std::string blocks;
};

// Reads the head of a conversation file's text; nothing when it does not
// have the layout `render_conversation` writes.
std::optional<ConversationHead> parse_conversation_head(std::string_view text);

}  // namespace penlore
