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
#pragma once

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

Status register_fts_snippet(SqliteDb& db);

}  // namespace penlore
