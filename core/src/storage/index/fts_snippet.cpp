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

// Token ranges [first, last] of matched phrases, overlapping ones joined.
struct Mark {
  int first = 0;
  int last = 0;
};

// The excerpt being written while the text is tokenized up to the window's
// last token.
struct Highlight {
  std::string_view text;
  std::string_view open;
  std::string_view close;
  int window_first = 0;
  int window_last = 0;
  std::vector<Mark> marks;
  size_t next_mark = 0;
  bool in_mark = false;
  int position = 0;  // of the next token
  size_t copied = 0;  // bytes of `text` already in `out`
  std::string out;

  void copy_to(size_t end) {
    if (end > copied) out.append(text.substr(copied, end - copied));
    copied = std::max(copied, end);
  }
};

// Stops the tokenizer once the window is written; not an error.
constexpr int kWindowDone = SQLITE_DONE;

int on_token(void* context, int flags, const char*, int, int start, int end) {
  auto& h = *static_cast<Highlight*>(context);
  // A synonym at the same position is no token of its own.
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
  const int position = h.position++;
  if (position < h.window_first) return SQLITE_OK;
  // Text before the window's first token is left out, unless the window
  // begins the text.
  if (position == h.window_first && h.window_first > 0) h.copied = static_cast<size_t>(start);
  if (h.next_mark < h.marks.size() && position == h.marks[h.next_mark].first) {
    h.copy_to(static_cast<size_t>(start));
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

  Highlight h;
  h.open = value_text(argv[1]);
  h.close = value_text(argv[2]);
  int instances = 0;
  int rc = api->xInstCount(fts, &instances);
  // The matches in the window that begins at the first one, in text order:
  // FTS5 lists a row's matches by column, then by position.
  int first = -1;
  int last = 0;  // one past the last token of a match within reach
  for (int i = 0; i < instances && rc == SQLITE_OK; ++i) {
    int phrase = 0;
    int in_column = 0;
    int offset = 0;
    rc = api->xInst(fts, i, &phrase, &in_column, &offset);
    if (rc != SQLITE_OK || in_column != column) continue;
    if (first < 0) first = offset;
    if (offset >= first + tokens) break;
    const int end = offset + std::max(1, api->xPhraseSize(fts, phrase));
    last = std::max(last, end);
    if (!h.marks.empty() && offset <= h.marks.back().last) {
      h.marks.back().last = std::max(h.marks.back().last, end - 1);
    } else {
      h.marks.push_back(Mark{offset, end - 1});
    }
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
  h.text = std::string_view(text ? text : "", static_cast<size_t>(bytes));
  // The body's first token: a match in the body (or none in this column, for
  // a document found by its title) shows no front matter.
  int body_first = 0;
  if (const size_t body = body_offset(h.text); body > 0) {
    rc = api->xTokenize(fts, h.text.data(), static_cast<int>(body), &body_first, count_token);
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(result, rc);
      return;
    }
    // A blank body: the front matter is all there is to show.
    if (body_first >= size || (first >= 0 && first < body_first)) body_first = 0;
  }
  // As FTS5's snippet() places a window: its matches in the middle, moved
  // back from the end of the text, never before the body's start.
  int window_first = body_first;
  if (first >= 0) {
    window_first = first - (tokens - (last - first)) / 2;
    if (window_first + tokens > size) window_first = size - tokens;
    window_first = std::max(body_first, window_first);
  }
  h.window_first = window_first;
  h.window_last = window_first + tokens - 1;

  rc = api->xTokenize(fts, h.text.data(), bytes, &h, on_token);
  if (rc != SQLITE_OK && rc != kWindowDone) {
    sqlite3_result_error_code(result, rc);
    return;
  }
  // The window reaches the last token: the rest of the text is no more than
  // what follows it.
  const bool cut_end = h.window_last < size - 1;
  if (!cut_end) h.copy_to(h.text.size());
  std::string out;
  if (window_first > body_first) out.append(ellipsis);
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
  size_t body = body_offset(text);
  if (trim(text.substr(body)).empty()) body = 0;

  const Occurrence found = find_occurrence(text, query);
  if (found.at == std::string_view::npos) {
    // The characters counted are those shown: from the body's first one.
    size_t start = body;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r')) ++start;
    const size_t cut = ahead(start, kUnmatchedSnippetChars);
    std::string result = excerpt(text, start, cut);
    if (cut < text.size()) result += "...";
    return result;
  }
  // A match in the front matter shows it; one in the body shows the body only.
  const size_t floor = found.at >= body ? body : 0;
  const size_t begin = back(found.at, width, floor);
  const size_t end = ahead(found.end, width);
  std::string result;
  if (begin > floor) result += "...";
  result += excerpt(text, begin, end);
  if (end < text.size()) result += "...";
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
