// The full-text snippet of a search hit, cut from a window around the
// document's first match.
//
// SQL: penlore_snippet(search_index, column, open, close, ellipsis, tokens),
// with the arguments of FTS5's own snippet(): the excerpt of `column` is at
// most `tokens` tokens long, every matched phrase in it lies between `open`
// and `close`, and `ellipsis` marks text cut at either end. Where FTS5's
// snippet() scores every window of every match and tokenizes the whole text
// twice (hundreds of milliseconds for a common word in a large document),
// this one takes the window around the first match and tokenizes the text
// only up to the window's end. For a text of at most `tokens` tokens both
// give the same excerpt.
//
// Both kinds of snippet (this one and make_snippet's, for the substring
// hits) show the document's body: the front matter only when the match is in
// it (or the body is blank), and never the delimiter rows of a table
// ("|---|:-:|"), which carry no words. They keep the text's line breaks, so
// that a reader can tell its lines (a heading, a table row) apart.
#pragma once

#include <string>
#include <string_view>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

Status register_fts_snippet(SqliteDb& db);

// An excerpt of `text` around the first occurrence of `query` as the
// substring search finds it (the 26 ASCII letters in either case, '_' any
// one character, '%' ending the part looked for; a line break matches a
// blank), `width` characters on each side, "..." marking cut ends. Without
// an occurrence, the first 120 characters of the body.
std::string make_snippet(std::string_view text, std::string_view query, size_t width);

// The byte offset at which the body of `text` begins: the line after its
// front matter, or 0 when it has none.
size_t body_offset(std::string_view text);

// `excerpt` without its table delimiter rows.
std::string without_table_rules(std::string_view excerpt);

}  // namespace penlore
