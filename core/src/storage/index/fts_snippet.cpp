#include "storage/index/fts_snippet.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/front_matter.h"
#include "utils/unicode.h"

namespace penlore {

namespace {

constexpr size_t kUnmatchedSnippetChars = 120;
// How far an excerpt reaches back from its first match on the match's line:
// a match further into its line is shown from this many tokens (or
// characters, for a substring hit) before it, so that it stands in a
// snippet's first line wherever the line wraps or is cut.
constexpr int kLeadTokens = 5;
constexpr size_t kLeadChars = 30;

// Token ranges [first, last] of matched phrases, overlapping ones joined.
struct Mark {
  int first = 0;
  int last = 0;
};

// The excerpt being written while the text is tokenized up to the window's
// last token. Until the anchor (the first match shown) is reached, the
// tokens only tell where its line begins; the window then starts at that
// line's first token, or `kLeadTokens` before the anchor when the line
// began further back.
struct Highlight {
  std::string_view text;
  std::string_view open;
  std::string_view close;
  int anchor = -1;  // the first token shown when there is no match to show
  int tokens = 0;   // the window's length
  // One line only (a front matter field): the window also ends at the line's end.
  bool one_line = false;
  int window_first = -1;
  int window_last = 0;
  bool cut_before = false;  // the window starts inside its line
  bool line_ended = false;  // a one-line window stopped at its line's end
  std::vector<Mark> marks;
  size_t next_mark = 0;
  bool in_mark = false;
  int position = 0;  // of the next token
  size_t previous_end = 0;  // of the token before
  // The line of the anchor so far: its first token, and where the line begins.
  int line_first = 0;
  size_t line_start = 0;
  // The starts of the last `kLeadTokens` tokens before the anchor.
  size_t lead_starts[kLeadTokens] = {};
  size_t copied = 0;  // bytes of `text` already in `out`
  std::string out;

  void copy_to(size_t end) {
    if (end > copied) out.append(text.substr(copied, end - copied));
    copied = std::max(copied, end);
  }
  // Whether a line break lies between the token before and one at `start`.
  bool line_break_before(size_t start) const {
    return text.substr(previous_end, start - previous_end).find('\n') != std::string_view::npos;
  }
  // The end of the line that the token before ended on, line break and
  // carriage return left out.
  size_t line_end_after_previous() const {
    size_t end = text.find('\n', previous_end);
    if (end == std::string_view::npos) end = text.size();
    if (end > previous_end && text[end - 1] == '\r') --end;
    return end;
  }
};

// Stops the tokenizer once the window is written; not an error.
constexpr int kWindowDone = SQLITE_DONE;

int on_token(void* context, int flags, const char*, int, int start, int end) {
  auto& h = *static_cast<Highlight*>(context);
  // A synonym at the same position is no token of its own.
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
  const int position = h.position++;
  const size_t at = static_cast<size_t>(start);
  const bool new_line = position == 0 || h.line_break_before(at);
  if (h.window_first < 0) {
    if (new_line) {
      h.line_first = position;
      const size_t line_break = h.text.rfind('\n', at);
      h.line_start = line_break == std::string_view::npos ? 0 : line_break + 1;
    }
    if (position < h.anchor) {
      h.lead_starts[position % kLeadTokens] = at;
      h.previous_end = static_cast<size_t>(end);
      return SQLITE_OK;
    }
    // The anchor: the window starts on its line.
    if (position - h.line_first <= kLeadTokens) {
      h.window_first = h.line_first;
      h.copied = h.line_start;
    } else {
      h.window_first = position - kLeadTokens;
      h.copied = h.lead_starts[h.window_first % kLeadTokens];
      h.cut_before = true;
    }
    h.window_last = h.window_first + h.tokens - 1;
  } else if (h.one_line && new_line) {
    h.copy_to(h.line_end_after_previous());
    if (h.in_mark) h.out.append(h.close);
    h.in_mark = false;
    h.line_ended = true;
    return kWindowDone;
  }
  h.previous_end = static_cast<size_t>(end);
  if (h.next_mark < h.marks.size() && position == h.marks[h.next_mark].first) {
    h.copy_to(at);
    h.out.append(h.open);
    h.in_mark = true;
  }
  if (h.in_mark && position == h.marks[h.next_mark].last) {
    h.copy_to(static_cast<size_t>(end));
    h.out.append(h.close);
    h.in_mark = false;
    ++h.next_mark;
  }
  if (position == h.window_last) {
    h.copy_to(static_cast<size_t>(end));
    // A phrase that runs past the window is closed at its end.
    if (h.in_mark) h.out.append(h.close);
    h.in_mark = false;
    return kWindowDone;
  }
  return SQLITE_OK;
}

int count_token(void* context, int flags, const char*, int, int, int) {
  if (!(flags & FTS5_TOKEN_COLOCATED)) ++*static_cast<int*>(context);
  return SQLITE_OK;
}

std::string_view value_text(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (!text) return {};
  return std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value)));
}

void fts_snippet(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result,
                 int argc, sqlite3_value** argv) {
  if (argc != 5) {
    sqlite3_result_error(result, "wrong number of arguments to function penlore_snippet()", -1);
    return;
  }
  const int column = sqlite3_value_int(argv[0]);
  const std::string_view ellipsis = value_text(argv[3]);
  const int tokens = std::clamp(sqlite3_value_int(argv[4]), 1, 64);

  // The column's matches in text order: FTS5 lists a row's matches by
  // column, then by position.
  std::vector<Mark> matches;
  int instances = 0;
  int rc = api->xInstCount(fts, &instances);
  for (int i = 0; i < instances && rc == SQLITE_OK; ++i) {
    int phrase = 0;
    int in_column = 0;
    int offset = 0;
    rc = api->xInst(fts, i, &phrase, &in_column, &offset);
    if (rc != SQLITE_OK || in_column != column) continue;
    matches.push_back(Mark{offset, offset + std::max(1, api->xPhraseSize(fts, phrase)) - 1});
  }
  int size = 0;  // the column's tokens
  if (rc == SQLITE_OK) rc = api->xColumnSize(fts, column, &size);
  const char* text = nullptr;
  int bytes = 0;
  if (rc == SQLITE_OK) rc = api->xColumnText(fts, column, &text, &bytes);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(result, rc);
    return;
  }
  Highlight h;
  h.text = std::string_view(text ? text : "", static_cast<size_t>(bytes));
  h.open = value_text(argv[1]);
  h.close = value_text(argv[2]);
  h.tokens = tokens;
  // The body's first token.
  int body_first = 0;
  if (const size_t body = body_offset(h.text); body > 0) {
    rc = api->xTokenize(fts, h.text.data(), static_cast<int>(body), &body_first, count_token);
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(result, rc);
      return;
    }
  }
  // What is shown: the first match in the body; else the line of the first
  // match in the front matter (a field such as "tags: ..."), and no other
  // line of it; else, for a document found by its title, the body's start.
  auto shown = std::find_if(matches.begin(), matches.end(),
                            [&](const Mark& m) { return m.first >= body_first; });
  if (shown == matches.end() && !matches.empty()) {
    shown = matches.begin();
    h.one_line = true;
  }
  if (shown == matches.end()) {
    // A blank body has nothing to show.
    if (body_first >= size) {
      sqlite3_result_text(result, "", 0, SQLITE_STATIC);
      return;
    }
    h.anchor = body_first;
  } else {
    h.anchor = shown->first;
    // The matches in reach of the window, overlapping ones joined.
    for (auto m = shown; m != matches.end() && m->first < h.anchor + tokens; ++m) {
      if (!h.marks.empty() && m->first <= h.marks.back().last) {
        h.marks.back().last = std::max(h.marks.back().last, m->last);
      } else {
        h.marks.push_back(*m);
      }
    }
  }

  rc = api->xTokenize(fts, h.text.data(), bytes, &h, on_token);
  if (rc != SQLITE_OK && rc != kWindowDone) {
    sqlite3_result_error_code(result, rc);
    return;
  }
  // The window reaches the last token: the rest of the text is no more than
  // what follows it (for a field, the rest of its line).
  const bool cut_end = !h.line_ended && h.window_last < size - 1;
  if (!cut_end && !h.line_ended) h.copy_to(h.one_line ? h.line_end_after_previous() : h.text.size());
  std::string out;
  if (h.cut_before || (!h.one_line && h.window_first > body_first)) out.append(ellipsis);
  out.append(without_table_rules(h.out));
  if (cut_end) out.append(ellipsis);
  sqlite3_result_text(result, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Line breaks read as blanks, ASCII letters in either case.
char folded(char c) {
  if (c == '\n' || c == '\r') return ' ';
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The end of a match of `part` (no '%' in it) at `at`, or npos.
size_t match_end(std::string_view text, size_t at, std::string_view part) {
  for (size_t q = 0; q < part.size(); ++q) {
    if (at >= text.size()) return std::string_view::npos;
    if (part[q] == '_') {
      // One character of the text, whatever its length in bytes; the
      // pattern's own character is one byte.
      do ++at;
      while (at < text.size() && is_continuation(text[at]));
      continue;
    }
    if (folded(text[at]) != folded(part[q])) return std::string_view::npos;
    ++at;
  }
  return at;
}

struct Occurrence {
  size_t at = std::string_view::npos;
  size_t end = 0;
};

Occurrence find_occurrence(std::string_view text, std::string_view query) {
  // A match of "%query%" begins where its part before the first '%' does.
  const std::string_view part = query.substr(0, query.find('%'));
  if (part.empty()) return {};
  for (size_t at = 0; at < text.size(); ++at) {
    if (is_continuation(text[at])) continue;
    if (const size_t end = match_end(text, at, part); end != std::string_view::npos) return {at, end};
  }
  return {};
}

// The text between `begin` and `end` as a snippet shows it: CR LF and CR as
// LF, no table rules, no white space at either end.
std::string excerpt(std::string_view text, size_t begin, size_t end) {
  std::string lines;
  lines.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (text[i] != '\r') {
      lines.push_back(text[i]);
    } else if (i + 1 >= end || text[i + 1] != '\n') {
      lines.push_back('\n');
    }
  }
  return std::string(trim(without_table_rules(lines)));
}

bool is_table_rule(std::string_view line) {
  bool bar = false;
  bool dash = false;
  for (char c : line) {
    if (c == '|') bar = true;
    else if (c == '-') dash = true;
    else if (c != ':' && c != ' ' && c != '\t' && c != '\r') return false;
  }
  return bar && dash;
}

}  // namespace

size_t body_offset(std::string_view text) {
  const auto front = parse_strict_front_matter(text);
  if (!front) return 0;
  const size_t line_end = front->after.find('\n');
  const size_t after = static_cast<size_t>(front->after.data() - text.data());
  return line_end == std::string_view::npos ? text.size() : after + line_end + 1;
}

std::string without_table_rules(std::string_view excerpt) {
  std::string out;
  out.reserve(excerpt.size());
  size_t start = 0;
  while (start < excerpt.size()) {
    const size_t newline = excerpt.find('\n', start);
    const size_t next = newline == std::string_view::npos ? excerpt.size() : newline + 1;
    const std::string_view line = excerpt.substr(start, next - start);
    if (!is_table_rule(line.substr(0, line.find('\n')))) out.append(line);
    start = next;
  }
  return out;
}

std::string make_snippet(std::string_view text, std::string_view query, size_t width) {
  // Only the window around the occurrence is walked and copied, whatever the
  // length of the text.
  auto back = [&](size_t at, size_t chars, size_t floor) {
    for (; chars > 0 && at > floor; --chars) {
      do --at;
      while (at > floor && is_continuation(text[at]));
    }
    return at;
  };
  auto ahead = [&](size_t at, size_t chars) {
    for (; chars > 0 && at < text.size(); --chars) {
      do ++at;
      while (at < text.size() && is_continuation(text[at]));
    }
    return at;
  };
  auto blank = [&](size_t from, size_t to) { return trim(text.substr(from, to - from)).empty(); };
  const size_t body = body_offset(text);

  // The first occurrence in the body; else the first in the front matter,
  // of which only its line is shown.
  Occurrence found = find_occurrence(text.substr(body), query);
  bool field = false;
  if (found.at != std::string_view::npos) {
    found.at += body;
    found.end += body;
  } else if (body > 0) {
    found = find_occurrence(text.substr(0, body), query);
    field = found.at != std::string_view::npos;
  }
  if (found.at == std::string_view::npos) {
    // The characters counted are those shown: from the body's first one.
    size_t start = body;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r')) ++start;
    const size_t cut = ahead(start, kUnmatchedSnippetChars);
    std::string result = excerpt(text, start, cut);
    if (cut < text.size()) result += "...";
    return result;
  }
  // From the start of the occurrence's line, or a little before the
  // occurrence when it stands further into its line.
  const size_t line_start = found.at == 0 ? 0 : text.rfind('\n', found.at - 1) + 1;
  size_t begin = back(found.at, kLeadChars, line_start);
  const bool cut_before = begin > line_start;
  if (!cut_before) begin = line_start;
  size_t end = ahead(found.end, width);
  size_t line_end = text.size();
  if (field) {
    line_end = text.find('\n', found.end);
    if (line_end == std::string_view::npos) line_end = text.size();
    end = std::min(end, line_end);
  }
  std::string result;
  if (cut_before || (!field && !blank(body, begin))) result += "...";
  result += excerpt(text, begin, end);
  if (end < line_end && !blank(end, line_end)) result += "...";
  return result;
}

Status register_fts_snippet(SqliteDb& db) {
  fts5_api* api = fts5_interface(db);
  if (!api) return make_error("FTS5 is not available");
  if (api->xCreateFunction(api, "penlore_snippet", nullptr, fts_snippet, nullptr) != SQLITE_OK) {
    return db.last_error();
  }
  return ok_status();
}

}  // namespace penlore
