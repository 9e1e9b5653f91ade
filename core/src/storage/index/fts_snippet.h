// The snippet of a search hit: a short excerpt in which the match it was
// found by stands on the first line, so that a search card or a palette row
// that shows only a line or three of it shows the match.
//
// SQL: penlore_snippet(search_index, column, open, close, ellipsis, tokens),
// with the arguments of FTS5's own snippet(): the excerpt of `column` is at
// most `tokens` tokens long, every matched phrase in it lies between `open`
// and `close`, and `ellipsis` marks text cut at either end. Where FTS5's
// snippet() scores every window of every match, centres it and tokenizes the
// whole text twice (hundreds of milliseconds for a common word in a large
// document), this one takes the window that starts on the line of the first
// match and tokenizes the text only up to the window's end.
//
// Both kinds of snippet (this one and make_snippet's, for the substring
// hits) follow one rule. The first match in the document's body is shown
// from the start of its line, or from a few words before it when it stands
// further into a long line, with what follows it. A document whose body does
// not hold the match but whose front matter does shows the line of that
// field alone ("tags: quokka"), never the rest of the front matter. A
// document found by its title shows the start of its body (nothing for a
// blank body). The excerpt keeps the text's line breaks, so that a reader
// can tell its lines (a heading, a table row) apart, but never the
// delimiter rows of a table ("|---|:-:|"), which carry no words.
#pragma once

#include <string>
#include <string_view>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

Status register_fts_snippet(SqliteDb& db);

// The excerpt of `text` at the first occurrence of `query` as the substring
// search finds it (the 26 ASCII letters in either case, '_' any one
// character, '%' ending the part looked for; a line break matches a blank):
// from its line's start (at most 30 characters before it), and `width`
// characters after it (a front matter field: to its line's end), "..."
// marking cut ends. Without an occurrence, the first 120 characters of the
// body.
std::string make_snippet(std::string_view text, std::string_view query, size_t width);

// The byte offset at which the body of `text` begins: the line after its
// front matter, or 0 when it has none.
size_t body_offset(std::string_view text);

// `excerpt` without its table delimiter rows.
std::string without_table_rules(std::string_view excerpt);

}  // namespace penlore
