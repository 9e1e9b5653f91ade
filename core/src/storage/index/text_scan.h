// The substring search's pass over the stored texts: every document's title
// and text (or those of given rows) tested against a LIKE pattern on all
// cores, each thread reading its own part of the full-text table's content
// store through a connection of its own.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

class LikePattern;

// Rows of the full-text table's content store (`search_index_content.id`,
// the full-text rowid), kept as the integers they are.
using RowidSet = std::unordered_set<int64_t>;

// The rows whose stored title or text matches `pattern`, read from the
// index file `db` is open on: every row, or with `only` (ascending) those
// rows alone. The threads' connections each see the file as it was when
// they began: a caller that needs them to agree with `db` checks that no
// other connection committed meanwhile (PRAGMA data_version of `db`, read
// before the call and when the ids are used).
Result<RowidSet> scan_stored_texts(SqliteDb& db, const LikePattern& pattern,
                                   const std::vector<int64_t>* only = nullptr);

// Tests: `hook` is called at the start of every scan; null for none.
void set_text_scan_hook(void (*hook)());

}  // namespace penlore
