#include "secrets/escaped_quotes.h"

#include <algorithm>
#include <vector>

namespace penlore {
namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

// The length of the escape at `at`: a run of backslashes and the quote it
// escapes; 0 when none stands there.
size_t escape_at(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] == '\\') ++end;
  return end > at && end < text.size() && is_quote(text[end]) ? end + 1 - at : 0;
}

// `length` bytes at `at` read as `replacement`.
struct Edit {
  size_t at;
  size_t length;
  char replacement;
};

// The edits of the line from `from` to `to`. A literal between quotes of one
// kind that are not escaped, and what stands outside every literal, is read
// unescaped where it holds two escaped quotes or more: they write strings of
// their own inside it (JSON in a string); the literal's own quotes then read
// as blanks. A literal with one escaped quote (`'\''`, `"\"%s"`) is code.
void line_edits(std::string_view text, size_t from, size_t to, std::vector<Edit>& edits) {
  std::vector<Edit> outside;
  std::vector<Edit> inside;
  size_t open = 0;
  char quote = 0;
  const auto close_literal = [&](size_t close) {
    if (inside.size() >= 2) {
      edits.push_back({open, 1, ' '});
      edits.insert(edits.end(), inside.begin(), inside.end());
      if (close < to) edits.push_back({close, 1, ' '});
    }
    inside.clear();
    quote = 0;
  };
  for (size_t at = from; at < to;) {
    if (const size_t escape = escape_at(text, at)) {
      (quote ? inside : outside).push_back({at, escape, text[at + escape - 1]});
      at += escape;
      continue;
    }
    if (is_quote(text[at]) && !quote) {
      quote = text[at];
      open = at;
    } else if (quote && text[at] == quote) {
      close_literal(at);
    }
    ++at;
  }
  if (quote) close_literal(to);
  if (outside.size() >= 2) edits.insert(edits.end(), outside.begin(), outside.end());
}

}  // namespace

std::optional<UnescapedQuotes> unescaped_quotes(std::string_view text) {
  size_t first = text.find('\\');
  while (first != std::string_view::npos && !escape_at(text, first)) first = text.find('\\', first + 1);
  if (first == std::string_view::npos) return std::nullopt;
  UnescapedQuotes read;
  std::vector<Edit> edits;
  const size_t first_line = text.rfind('\n', first);
  for (size_t line = first_line == std::string_view::npos ? 0 : first_line + 1; line < text.size();) {
    const size_t end = std::min(text.find('\n', line), text.size());
    edits.clear();
    line_edits(text, line, end, edits);
    if (!edits.empty()) {
      std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
      size_t at = line;
      for (const Edit& edit : edits) {
        for (; at < edit.at; ++at) {
          read.text += text[at];
          read.origin.push_back(at);
        }
        read.text += edit.replacement;
        read.origin.push_back(edit.at);
        at = edit.at + edit.length;
      }
      for (; at < end; ++at) {
        read.text += text[at];
        read.origin.push_back(at);
      }
      read.text += '\n';
      read.origin.push_back(end);
    }
    line = end + 1;
  }
  if (read.text.empty()) return std::nullopt;
  read.origin.push_back(text.size());
  return read;
}

}  // namespace penlore
