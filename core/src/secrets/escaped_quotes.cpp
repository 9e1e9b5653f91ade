#include "secrets/escaped_quotes.h"

namespace penlore {
namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

// Where the first run of backslashes before a quote starts at or after
// `from`; npos when none.
size_t next_escape(std::string_view text, size_t from) {
  for (size_t at = text.find('\\', from); at != std::string_view::npos; at = text.find('\\', at)) {
    size_t end = at;
    while (end < text.size() && text[end] == '\\') ++end;
    if (end < text.size() && is_quote(text[end])) return at;
    at = end;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<UnescapedQuotes> unescaped_quotes(std::string_view text) {
  const size_t first = next_escape(text, 0);
  if (first == std::string_view::npos) return std::nullopt;
  // The kinds of quote escaped: a quote of such a kind that is not escaped
  // delimits the string the escaped ones stand in, and reads as a blank.
  bool escaped[2] = {false, false};
  for (size_t escape = first; escape != std::string_view::npos;) {
    size_t quote = escape;
    while (text[quote] == '\\') ++quote;
    escaped[text[quote] == '\''] = true;
    escape = next_escape(text, quote + 1);
  }
  UnescapedQuotes read;
  read.text.reserve(text.size());
  read.origin.reserve(text.size() + 1);
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && text[end] == '\\') ++end;
    if (end > at && end < text.size() && is_quote(text[end])) {
      read.text += text[end];
      read.origin.push_back(at);
      at = end + 1;
      continue;
    }
    if (end == at) {
      const char c = text[at];
      read.text += is_quote(c) && escaped[c == '\''] ? ' ' : c;
      read.origin.push_back(at);
      ++at;
      continue;
    }
    for (; at < end; ++at) {
      read.text += '\\';
      read.origin.push_back(at);
    }
  }
  read.origin.push_back(text.size());
  return read;
}

}  // namespace penlore
