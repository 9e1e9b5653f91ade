// The complete set of rows that the substring search found for a literal,
// kept between searches while the index stays as it was: a literal typed
// after it that holds it (the next keystroke of a phrase) can only match
// among those rows, so that search tests them alone instead of every
// candidate the trigrams give again. Only a set that holds every matching
// row is kept, and it is used only in the index state it was found in.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/index/sqlite.h"
#include "storage/index/text_scan.h"

namespace penlore {

// What tells one state of an index file's rows from another: the file, the
// last change note (every write and removal of a row notes one) and the
// last full-text row.
struct IndexRowsState {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t last_note = 0;
  int64_t last_row = 0;
  bool operator==(const IndexRowsState&) const = default;
};

// The state `db` reads now; read inside the transaction whose rows the
// caller keeps or uses. None when it cannot be read.
std::optional<IndexRowsState> index_rows_state(SqliteDb& db);

// Whether a matched set for the LIKE body `literal` can be kept and used:
// a literal without wildcards.
bool keepable_literal(std::string_view literal);

// Keeps `rows`, every row whose title or text holds `literal` in `state`.
void keep_matches(const IndexRowsState& state, std::string_view literal, const RowidSet& rows);

// The kept rows that every match of `literal` is among, when a kept set of
// the same state was found for a literal that `literal` holds (the ASCII
// letters in either case, as LIKE reads them) and has at most `most` rows.
std::optional<RowidSet> kept_matches_within(const IndexRowsState& state,
                                            std::string_view literal, size_t most);

}  // namespace penlore
