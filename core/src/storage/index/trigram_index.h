// The trigram table beside the full-text table: every three characters of
// each document's title and text, so that a substring search finds the few
// documents that can hold a literal without reading every stored text.
// Beside them, each space's gram: the four characters before the space, the
// space and up to four after it, so that a literal of words side by side
// ("function co") narrows to the documents holding those words so, where
// the trigrams of each word may be in nearly every document.
//
// `search_trigrams` is an FTS5 table with a trigram tokenizer, contentless
// and without positions (detail=none: about a tenth of the text's size). Its
// rowid is the rowid of the document's row in `search_index`. A contentless
// row is removed with the values it was added with, so the writers of
// `search_index` keep both in step (index_writes.cpp). Its answers are
// candidates only: the caller confirms each with LIKE's own rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// Registers the table's tokenizer on the connection: every run of three
// characters of a text and every space gram, the 26 ASCII letters in lower
// case (LIKE's own folding), each distinct one once for a document
// (positions are not kept). Without its argument (a table made before the
// space grams) it gives the trigrams alone.
Status register_trigram_tokenizer(SqliteDb& db);

// Whether the table is there as it is made now.
Result<bool> trigram_table_is_current(SqliteDb& db);
// Makes the table anew, empty (in the caller's write transaction).
Status make_trigram_table(SqliteDb& db);
// The statement that makes a trigram table named `table` as the index's own
// is made: its columns, its tokenizer with its argument.
std::string trigram_table_sql(std::string_view table);

// Adds the trigrams of one full-text row.
Status add_trigram_row(SqliteDb& db, int64_t rowid, std::string_view title,
                       std::string_view content);
// Removes them again; `title` and `content` must be the values added.
Status remove_trigram_row(SqliteDb& db, int64_t rowid, std::string_view title,
                          std::string_view content);

// The trigram query whose matches include every row whose title or text
// matches the LIKE pattern "%`body`%": each run of three or more characters
// between the wildcards gives its trigrams, and each space in a run with
// four characters before it its space gram (or, with fewer than four after
// it, the gram's start), all of which such a row holds.
// None when no run is that long (or the body is not plain UTF-8 text):
// the trigrams then narrow nothing.
std::optional<std::string> trigram_match(std::string_view body);

}  // namespace penlore
