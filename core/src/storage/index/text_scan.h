// The substring search's pass over the stored texts: every document's text
// tested against a LIKE pattern on all cores, each thread reading its own
// range of the full-text table's content store through a connection of its
// own.
#pragma once

#include "storage/index/sql_id_set.h"
#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

class LikePattern;

// The ids of the documents whose stored text matches `pattern`, read from
// the index file `db` is open on. The threads' connections each see the
// file as it was when they began: a caller that needs them to agree with
// `db` checks that no other connection committed meanwhile (PRAGMA
// data_version of `db`, read before the call and when the ids are used).
Result<IdSet> scan_stored_texts(SqliteDb& db, const LikePattern& pattern);

}  // namespace penlore
