/*
 * Builds the path and Markdown text of a conversation and reads the head of an existing file back.
 * A new file is the rendered head followed by the message blocks, which are cut by a limit per
 * message and a budget for the whole. The parser relies on the exact layout the head renderer
 * writes, so the two must change together.
 */
#include "capture/conversation_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>

#include "storage/files/front_matter.h"
#include "utils/datetime.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr uint64_t kMaxMessageLines = 80;
constexpr uint64_t kMaxTotalLines = 300;
constexpr size_t kMaxSlugBytes = 60;
constexpr size_t kSlugChars = 60;
constexpr std::string_view kMessageTruncated = "\n\n*...truncated...*";

// Lines of a text: a final line feed does not start another line, and an
// empty text has none.
uint64_t count_lines(std::string_view text) {
  // "a\nb" has one feed and an open last line, so 2 lines; "a\n" has one feed and nothing after
  // it, so 1.
  uint64_t feeds = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The first `limit` lines, each without its line end, joined by line feeds.
std::string first_lines(std::string_view text, uint64_t limit) {
  std::string out;
  size_t pos = 0;
  for (uint64_t i = 0; i < limit && pos < text.size(); ++i) {
    size_t feed = text.find('\n', pos);
    std::string_view line = text.substr(pos, feed == std::string_view::npos ? std::string_view::npos
                                                                             : feed - pos);
    // A carriage return is dropped only as part of a CRLF line end; one that closes the text
    // without a line feed is content and stays.
    if (!line.empty() && line.back() == '\r' && feed != std::string_view::npos) {
      line.remove_suffix(1);
    }
    if (i > 0) out.push_back('\n');
    out.append(line);
    if (feed == std::string_view::npos) break;
    pos = feed + 1;
  }
  return out;
}

// The value of a "key: value" front-matter line, exactly as written.
std::optional<std::string_view> line_value(std::string_view line, std::string_view key) {
  // The separator is a colon and one space, so "title: " gives an empty value while "title:" does
  // not match.
  if (line.size() < key.size() + 2 || !line.starts_with(key) ||
      line.substr(key.size(), 2) != ": ") {
    return std::nullopt;
  }
  return line.substr(key.size() + 2);
}

}  // namespace

char32_t slugify_title_chars(char32_t c) {
  // Slashes, dots and control characters fall through to the underscore, so a title cannot add a
  // folder level to the path.
  if (c > 0x4E00 || c == U' ' || c == U'_' || c == U'-' || is_alphabetic(c) || is_numeric(c)) {
    return c;
  }
  return U'_';
}

std::string slugify(std::string_view title) {
  std::string mapped;
  mapped.reserve(title.size());
  for_each_char(title, [&](char32_t c, std::string_view) {
    append_utf8(mapped, slugify_title_chars(c));
  });
  // Trimming comes before spaces turn into hyphens, or outer spaces would become hyphens at the
  // ends. " Fix a/b? " maps to " Fix a_b_ " and ends as "Fix-a_b_".
  std::string slug(trim(mapped));
  std::replace(slug.begin(), slug.end(), ' ', '-');
  // The test counts bytes but the cut counts characters, stepping over whole ones so that no UTF-8
  // sequence is split. A slug of 70 ASCII letters is cut to 60; one of 30 three-byte characters is
  // 90 bytes and passes unchanged.
  if (slug.size() > kMaxSlugBytes) {
    size_t end = 0;
    for (size_t i = 0; i < kSlugChars && end < slug.size(); ++i) next_char(slug, end);
    slug.resize(end);
  }
  return slug;
}

std::string conversation_path(std::string_view date, std::string_view title) {
  // A date that does not parse is replaced by the current time. Month and day are local:
  // 2025-01-31T23:30:00Z in a zone one hour ahead gives "conversations/2025-02/02-01-" and the
  // slug.
  TimePoint when = parse_rfc3339(date).value_or(now());
  return fmt::format("conversations/{}/{}-{}.md", local_time_text(when, "%Y-%m"),
                     local_time_text(when, "%m-%d"), slugify(title));
}

uint64_t count_user_messages(const std::vector<CapturedMessage>& messages) {
  return static_cast<uint64_t>(std::count_if(messages.begin(), messages.end(),
                                             [](const auto& m) { return m.role == "user"; }));
}

std::string render_conversation_head(std::string_view title, std::string_view date,
                                     std::string_view session_id, std::string_view project,
                                     bool is_codex, uint64_t user_messages) {
  return fmt::format(
      "---\ntitle: {}\ndate: {}\nsession_id: {}\nproject: {}\nsource: {}\nmessages: {}\n---\n\n"
      "# {}\n\n",
      title, date, session_id, project, is_codex ? "codex-capture" : "claude-code-capture",
      user_messages, title);
}

std::string render_message_blocks(const std::vector<CapturedMessage>& messages) {
  std::string out;
  uint64_t total = 0;
  for (const CapturedMessage& message : messages) {
    std::string_view label = message.role == "user" ? "User" : "Assistant";
    if (message.time.empty()) {
      fmt::format_to(std::back_inserter(out), "### {}\n\n", label);
    } else {
      fmt::format_to(std::back_inserter(out), "### {} ({})\n\n", label, message.time);
    }
    uint64_t lines = count_lines(message.content);
    if (lines <= kMaxMessageLines) {
      out += message.content;
    } else {
      out += first_lines(message.content, kMaxMessageLines);
      out += kMessageTruncated;
      // The marker adds an empty line and its own line to the 80 kept, so a cut message counts as
      // 82.
      lines = kMaxMessageLines + 2;
    }
    out += "\n\n";
    // The 4 covers the heading and spacing around the content. The budget is tested after the
    // block is added, so blocks stay whole: with messages of 80 lines the total runs 84, 168, 252,
    // 336, and output stops after the fourth.
    total += lines + 4;
    if (total > kMaxTotalLines) {
      out += kConversationTruncatedLine;
      break;
    }
  }
  return out;
}

std::string render_conversation(const ConvertedSession& session) {
  return render_conversation_head(session.title, session.date, session.session_id,
                                  session.project, session.is_codex,
                                  count_user_messages(session.messages)) +
         render_message_blocks(session.messages);
}

// Title, date and message count are required and the project is optional; other keys are ignored.
// If a key is repeated, the later line wins.
std::optional<ConversationHead> parse_conversation_head(std::string_view text) {
  auto front = parse_strict_front_matter(text);
  if (!front) return std::nullopt;
  ConversationHead head;
  bool has_title = false, has_date = false, has_count = false;
  for (std::string_view line : split_lines(front->block)) {
    if (auto value = line_value(line, "title")) {
      head.title = *value;
      has_title = true;
    } else if (auto value = line_value(line, "date")) {
      head.date = *value;
      has_date = true;
    } else if (auto value = line_value(line, "project")) {
      head.project = *value;
    } else if (auto value = line_value(line, "messages")) {
      auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(),
                                       head.user_messages);
      // The number must fill the whole value: "12" is accepted, while "12x" or an overflowing
      // count leaves the head unreadable.
      has_count = ec == std::errc() && end == value->data() + value->size();
    }
  }
  if (!has_title || !has_date || !has_count) return std::nullopt;
  // The end of the closing line, an empty line, the title heading and the
  // empty line after it.
  std::string_view rest = front->after;
  if (!rest.starts_with("\n\n# ")) return std::nullopt;
  // The search starts past the two leading line feeds and so finds the end of the heading line.
  size_t feed = rest.find('\n', 2);
  if (feed == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(feed + 1);
  if (rest.starts_with("\n")) rest.remove_prefix(1);
  head.blocks = rest;
  return head;
}

}  // namespace penlore
