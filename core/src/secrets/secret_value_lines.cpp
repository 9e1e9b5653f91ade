/*
 * Answers small questions about a value from the characters around it in its line, keeping no
 * state; the trimmed views it returns are slices of the caller's text, so they live only as long
 * as that text.
 */
#include <string_view>

#include "secrets/secret_value_parts.h"

namespace penlore {

std::string_view unquoted(std::string_view value) {
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return value;
  const size_t close = value.find(value.front(), 1);
  // With no closing quote, everything after the opening one is kept: `"abc` gives `abc`.
  return value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
}

std::string_view without_closing_angles(std::string_view text, size_t begin, std::string_view value) {
  if (value.empty() || value.back() != '>') return value;
  const std::string_view line = line_before(text, begin);
  size_t open = 0;
  for (char c : line) {
    if (c == '<') {
      ++open;
    } else if (c == '>' && open > 0) {
      --open;
    }
  }
  // Strips only as many '>' as the line left open before the value: after `<key=`, `abc>>` becomes
  // `abc>`. The result must stay a prefix, since scan_unquoted derives mask_end from its size.
  while (open > 0 && !value.empty() && value.back() == '>') {
    value.remove_suffix(1);
    --open;
  }
  return value;
}

bool ends_with_keyword(std::string_view line, std::initializer_list<std::string_view> words) {
  const std::string_view trimmed = trim_blanks(line);
  if (trimmed.size() == line.size()) return false;
  for (std::string_view word : words) {
    if (trimmed.ends_with(word)) {
      const size_t at = trimmed.size() - word.size();
      // A whole word is needed: "myreturn" does not end with "return".
      if (at == 0 || !(is_ascii_letter(trimmed[at - 1]) || is_ascii_digit(trimmed[at - 1]) || trimmed[at - 1] == '_')) {
        return true;
      }
    }
  }
  return false;
}

bool is_comment_line(std::string_view line) {
  const std::string_view trimmed = trim_blanks(line);
  for (std::string_view mark : {"//", "/*", "*", "--", ";", "<!--", "%"}) {
    if (trimmed.starts_with(mark)) return true;
  }
  // '#' alone is not enough, so `#define` is no comment.
  return trimmed.starts_with('#') &&
         (trimmed.size() == 1 || is_blank_char(trimmed[1]) || trimmed[1] == '#' || trimmed[1] == '\'');
}

bool in_string(std::string_view line, char quote) {
  bool open = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      // Skips the escaped character, so `\"` does not flip the state.
      ++i;
    } else if (line[i] == quote) {
      open = !open;
    }
  }
  return open;
}

}  // namespace penlore
