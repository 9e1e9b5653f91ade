/*
 * Reads and rewrites the front matter at the head of a Markdown text, working on strings only. Two
 * parsers stand behind it: a strict one, used for the time values and every rewrite, and a lenient
 * one, used for looking up a single key and for stripping. The rewriters split the strict block
 * into lines, replace or add some, and pass them with the unchanged tail to `rebuild`. Without
 * front matter they return the text as it is, except `set_front_matter_values`, which puts a new
 * block before it.
 */
#include "storage/files/front_matter.h"

#include <array>

#include "utils/text_split.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

// Listed by precedence, not by place in the file. The colon is part of each key, so "date:" does
// not match a line "dated: x".
constexpr std::array<std::string_view, 3> kTimeKeys = {"updated:", "date:", "created:"};
constexpr std::array<std::string_view, 3> kCreatedKeys = {"date:", "created:", "updated:"};

// Strips every `c` from both ends, paired or not, unlike `strict_value`, which takes off one
// matching pair.
std::string_view trim_matches(std::string_view value, char c) {
  while (!value.empty() && value.front() == c) value.remove_prefix(1);
  while (!value.empty() && value.back() == c) value.remove_suffix(1);
  return value;
}

// The strict readers' value: trimmed, one pair of matching quotes removed.
std::string_view strict_value(std::string_view rest) {
  std::string_view value = trim(rest);
  // The size test keeps a lone quote character from counting as its own partner. Only the outer
  // pair goes: "'a'" in double quotes gives 'a' with its single quotes.
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\'')) {
    value = trim(value.substr(1, value.size() - 2));
  }
  return value;
}

std::optional<std::string> first_strict_value(std::string_view text,
                                              const std::array<std::string_view, 3>& keys) {
  auto front = parse_strict_front_matter(text);
  if (!front) return std::nullopt;
  auto lines = split_lines(trim(front->block));
  // Keys are the outer loop, so a preferred key wins even when it stands further down. An empty
  // value does not count: with "updated:" left blank and "date: 2026-03-01", `kTimeKeys` gives
  // 2026-03-01.
  for (std::string_view key : keys) {
    for (std::string_view line : lines) {
      std::string_view trimmed = trim(line);
      if (!trimmed.starts_with(key)) continue;
      std::string_view value = strict_value(trimmed.substr(key.size()));
      if (!value.empty()) return std::string(value);
    }
  }
  return std::nullopt;
}

// The leading whitespace of a line.
std::string_view indentation(std::string_view line) {
  return line.substr(0, line.size() - trim_start(line).size());
}

// `after` follows the closing marker directly, so it must bring its own line break. The markers
// are written with "\n" whatever the text used before.
std::string rebuild(const std::vector<std::string>& lines, std::string_view after) {
  std::string out = "---\n";
  for (const auto& line : lines) {
    out += line;
    out += '\n';
  }
  out += "---";
  out += after;
  return out;
}

// Both are views into the parsed text and valid only as long as it is.
struct LenientFrontMatter {
  std::string_view block;
  std::string_view after;
};

std::optional<LenientFrontMatter> parse_lenient_front_matter(std::string_view text) {
  if (!text.starts_with("---")) return std::nullopt;
  std::string_view rest = text.substr(3);
  // The search runs in `rest`, behind the opening marker, which would otherwise be found as its
  // own end. The closing one need not start a line.
  size_t end = rest.find("---");
  if (end == std::string_view::npos) return std::nullopt;
  return LenientFrontMatter{rest.substr(0, end), rest.substr(end + 3)};
}

}  // namespace

std::optional<StrictFrontMatter> parse_strict_front_matter(std::string_view text) {
  size_t body_start;
  if (text.starts_with("---\n")) {
    body_start = 4;
  } else if (text.starts_with("---\r\n")) {
    body_start = 5;
  } else {
    return std::nullopt;
  }
  // The line break before the closing marker belongs to neither part: "---\na: 1\n---\nb" has
  // `close` at 8, the block "a: 1" and, from 12 on, the tail "\nb".
  size_t close = text.find("\n---", body_start);
  if (close == std::string_view::npos) return std::nullopt;
  return StrictFrontMatter{text.substr(body_start, close - body_start), text.substr(close + 4)};
}

std::optional<std::string> front_matter_block(std::string_view text) {
  auto front = parse_strict_front_matter(text);
  if (!front) return std::nullopt;
  return std::string(trim(front->block));
}

std::optional<std::string> front_matter_time_value(std::string_view text) {
  return first_strict_value(text, kTimeKeys);
}

std::optional<std::string> front_matter_created_value(std::string_view text) {
  return first_strict_value(text, kCreatedKeys);
}

std::optional<std::string> front_matter_value(std::string_view text, std::string_view key) {
  auto front = parse_lenient_front_matter(text);
  if (!front) return std::nullopt;
  std::string needle = std::string(key) + ":";
  for (std::string_view line : split_lines(front->block)) {
    std::string_view trimmed = trim(line);
    if (!trimmed.starts_with(needle)) continue;
    std::string_view value = trim(trimmed.substr(needle.size()));
    // Double quotes go first, then single ones. A value left empty by this lets the search go on
    // to a later line with the same key.
    value = trim(trim_matches(trim_matches(value, '"'), '\''));
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

std::string strip_front_matter(std::string_view text) {
  auto front = parse_lenient_front_matter(text);
  if (!front) return std::string(text);
  // Leading whitespace is dropped only behind front matter; a text without any comes back
  // unchanged.
  return std::string(trim_start(front->after));
}

std::string touch_updated(std::string_view text, TimePoint now) {
  auto front = parse_strict_front_matter(text);
  if (!front) return std::string(text);
  const std::string new_line = "updated: " + timestamp_text(now);
  std::vector<std::string> lines;
  bool replaced = false;
  for (std::string_view line : split_lines(front->block)) {
    // Each line with this key is rewritten, not just the first, and keeps its indentation. When
    // there is none, the new line goes to the end of the block.
    if (trim_start(line).starts_with("updated:")) {
      lines.push_back(std::string(indentation(line)) + new_line);
      replaced = true;
    } else {
      lines.emplace_back(line);
    }
  }
  if (!replaced) lines.push_back(new_line);
  return rebuild(lines, front->after);
}

std::string set_front_matter_values(
    std::string_view text, const std::vector<std::pair<std::string, std::string>>& values) {
  auto front = parse_strict_front_matter(text);
  std::vector<std::string> lines;
  std::vector<bool> written(values.size(), false);
  if (front) {
    for (std::string_view line : split_lines(front->block)) {
      const std::string_view content = trim_start(line);
      // `values.size()` stands for a line that matches none of the keys and is kept as it is.
      size_t match = values.size();
      for (size_t i = 0; i < values.size(); ++i) {
        if (content.starts_with(values[i].first + ":")) match = i;
      }
      if (match == values.size()) {
        lines.emplace_back(line);
      } else if (!written[match]) {
        lines.push_back(std::string(indentation(line)) + values[match].first + ": " +
                        values[match].second);
        written[match] = true;
      }
    }
  }
  // Keys the block did not have follow at its end, in the order given.
  for (size_t i = 0; i < values.size(); ++i) {
    if (!written[i]) lines.push_back(values[i].first + ": " + values[i].second);
  }
  if (front) return rebuild(lines, front->after);
  // The first line break ends the closing marker's line, the second leaves a blank line before the
  // old text.
  return rebuild(lines, "\n\n" + std::string(text));
}

// Gives a bare date of today its time of day. `document_time` passes over a date alone and takes
// the file's time instead, so the stamp is what makes the value count there.
std::string fill_today_timestamp(std::string_view text, TimePoint now) {
  auto front = parse_strict_front_matter(text);
  if (!front) return std::string(text);
  auto block_lines = split_lines(front->block);

  std::string_view key;
  // The first key in precedence order found on any line is the only one considered, even if its
  // value is empty or another day.
  for (std::string_view candidate : kTimeKeys) {
    for (std::string_view line : block_lines) {
      if (trim_start(line).starts_with(candidate)) {
        key = candidate;
        break;
      }
    }
    if (!key.empty()) break;
  }
  if (key.empty()) return std::string(text);

  const std::string today = local_date_text(now);
  const std::string stamp = timestamp_text(now);
  const std::string_view key_name = key.substr(0, key.size() - 1);
  std::vector<std::string> lines;
  bool replaced = false;
  for (std::string_view line : block_lines) {
    std::string_view content = trim_start(line);
    if (content.starts_with(key)) {
      std::string_view value = trim(content.substr(content.find(':') + 1));
      value = trim_matches(trim_matches(value, '"'), '\'');
      // The whole value must equal today's date, so another day, or a date that already has a
      // time, stays as written.
      if (value == today) {
        lines.push_back(std::string(indentation(line)) + std::string(key_name) + ": " + stamp);
        replaced = true;
        continue;
      }
    }
    lines.emplace_back(line);
  }
  // Returns the text itself rather than a rebuilt one, so that nothing changes, line breaks
  // included, when no stamp was filled in.
  if (!replaced) return std::string(text);
  return rebuild(lines, front->after);
}

}  // namespace penlore
