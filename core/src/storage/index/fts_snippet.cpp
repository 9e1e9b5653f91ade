#include "storage/index/fts_snippet.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace penlore {

namespace {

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
  // As FTS5's snippet() places a window: its matches in the middle, moved
  // back from the end of the text, never before its start.
  int window_first = 0;
  if (first >= 0) {
    window_first = first - (tokens - (last - first)) / 2;
    if (window_first + tokens > size) window_first = size - tokens;
    window_first = std::max(0, window_first);
  }
  h.text = std::string_view(text ? text : "", static_cast<size_t>(bytes));
  h.window_first = window_first;
  h.window_last = window_first + tokens - 1;

  if (window_first > 0) h.out.append(ellipsis);
  rc = api->xTokenize(fts, h.text.data(), bytes, &h, on_token);
  if (rc != SQLITE_OK && rc != kWindowDone) {
    sqlite3_result_error_code(result, rc);
    return;
  }
  // The window reaches the last token: the rest of the text is no more than
  // what follows it.
  if (h.window_last >= size - 1) {
    h.copy_to(h.text.size());
  } else {
    h.out.append(ellipsis);
  }
  sqlite3_result_text(result, h.out.data(), static_cast<int>(h.out.size()), SQLITE_TRANSIENT);
}

}  // namespace

Status register_fts_snippet(SqliteDb& db) {
  fts5_api* api = fts5_interface(db);
  if (!api) return make_error("FTS5 is not available");
  if (api->xCreateFunction(api, "penlore_snippet", nullptr, fts_snippet, nullptr) != SQLITE_OK) {
    return db.last_error();
  }
  return ok_status();
}

}  // namespace penlore
