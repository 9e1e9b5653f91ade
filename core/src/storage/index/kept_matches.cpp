/*
 * Holds the result of one literal search for the whole process: each keep replaces the last, and
 * each lookup copies the rows out under the same mutex. The caller reads the index state first and
 * passes it to both calls, since a lookup answers only for an equal state.
 */
#include "storage/index/kept_matches.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "utils/unicode.h"

namespace penlore {

namespace {

struct KeptMatches {
  std::mutex mutex;
  std::optional<IndexRowsState> state;
  // The literal with its ASCII letters in lower case: LIKE's only folding.
  std::string folded;
  RowidSet rows;
};

KeptMatches& kept() {
  // Never destroyed: a search may end on a worker while the process exits.
  static auto* matches = new KeptMatches();
  return *matches;
}

}  // namespace

std::optional<IndexRowsState> index_rows_state(SqliteDb& db) {
  const char* file = sqlite3_db_filename(db.get(), "main");
  struct stat st;
  // SQLite gives an empty name for an in-memory or temporary database, which therefore has no
  // state.
  if (!file || !*file || ::stat(file, &st) != 0) return std::nullopt;
  // An empty table counts as 0 rather than NULL.
  auto note = single_integer(db, "SELECT coalesce(max(seq), 0) FROM document_changes");
  auto row = single_integer(db, "SELECT coalesce(max(id), 0) FROM search_index_content");
  if (!note || !row) return std::nullopt;
  return IndexRowsState{st.st_dev, st.st_ino, *note, *row};
}

bool keepable_literal(std::string_view literal) {
  // Containment proves nothing about a pattern with wildcards, and an empty literal would be found
  // in every other one.
  return !literal.empty() && literal.find_first_of("%_") == std::string_view::npos &&
         literal.find('\0') == std::string_view::npos;
}

void keep_matches(const IndexRowsState& state, std::string_view literal, const RowidSet& rows) {
  if (!keepable_literal(literal)) return;
  KeptMatches& k = kept();
  const std::lock_guard lock(k.mutex);
  k.state = state;
  k.folded = ascii_lower(literal);
  k.rows = rows;
}

std::optional<RowidSet> kept_matches_within(const IndexRowsState& state,
                                            std::string_view literal, size_t most) {
  if (!keepable_literal(literal)) return std::nullopt;
  KeptMatches& k = kept();
  const std::lock_guard lock(k.mutex);
  if (!k.state || !(*k.state == state) || k.rows.size() > most) return std::nullopt;
  // Rows kept for "not" serve "Note", but not "no", which may match rows outside them.
  if (ascii_lower(literal).find(k.folded) == std::string::npos) return std::nullopt;
  return k.rows;
}

}  // namespace penlore
