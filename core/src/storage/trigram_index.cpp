/*
 * Keeps a trigram full-text table beside the main search index and turns LIKE pattern bodies into
 * queries on it. The table is filled once from the rows already indexed; after that, each row
 * added or removed is passed in with its rowid and text. A query only gathers trigrams that a
 * match must contain, so its hits are candidates that still need the LIKE test.
 */
#include "storage/trigram_index.h"

#include <unordered_set>
#include <vector>

#include "storage/fts_phrase.h"
#include "utils/unicode.h"

namespace penlore {

namespace {

// Enough trigrams to leave few candidates; more only lengthen the query.
constexpr size_t kMaxTrigrams = 24;

// The characters (UTF-8 sequences) of a run between wildcards.
std::vector<std::string_view> characters(std::string_view run) {
  std::vector<std::string_view> chars;
  size_t start = 0;
  for (size_t i = 1; i <= run.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so a cut falls only before another byte or
    // at the end: "aé" (61 C3 A9) gives "a" and "é". An empty run gives nothing.
    if (i == run.size() || (static_cast<unsigned char>(run[i]) & 0xC0) != 0x80) {
      chars.push_back(run.substr(start, i - start));
      start = i;
    }
  }
  return chars;
}

}  // namespace

Status ensure_trigram_table(SqliteDb& db) {
  static constexpr const char* kExists =
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'search_trigrams'";
  auto exists = [&]() -> Result<bool> {
    auto stmt = db.prepare(kExists);
    if (!stmt.ok()) return stmt.err();
    return stmt->step();
  };
  // The usual case, a table that exists, ends here without opening a transaction.
  auto found = exists();
  if (!found.ok()) return found.err();
  if (*found) return ok_status();
  // Another connection may be building it: look again under the write lock.
  auto txn = SqliteTransaction::begin(db);
  if (!txn.ok()) return txn.err();
  found = exists();
  if (!found.ok()) return found.err();
  if (*found) return txn->commit();
  // With content='' the table keeps no text, and detail='none' drops positions, so it can tell
  // only which rows hold a trigram.
  if (auto s = db.exec(R"sql(
      CREATE VIRTUAL TABLE search_trigrams USING fts5(
          title, content, content='', tokenize='trigram', detail='none');
      INSERT INTO search_trigrams (rowid, title, content)
          SELECT id, c1, c2 FROM search_index_content;)sql");
      !s.ok()) {
    return s;
  }
  return txn->commit();
}

Status add_trigram_row(SqliteDb& db, int64_t rowid, std::string_view title,
                       std::string_view content) {
  auto stmt = db.cached("INSERT INTO search_trigrams (rowid, title, content) VALUES (?1, ?2, ?3)");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, rowid); !s.ok()) return s;
  if (auto s = stmt->bind(2, title); !s.ok()) return s;
  if (auto s = stmt->bind(3, content); !s.ok()) return s;
  return stmt->run();
}

Status remove_trigram_row(SqliteDb& db, int64_t rowid, std::string_view title,
                          std::string_view content) {
  // A contentless table cannot look up what it indexed: the 'delete' command needs the very title
  // and content the row was added with, or stale entries stay behind.
  auto stmt = db.cached(
      "INSERT INTO search_trigrams (search_trigrams, rowid, title, content) "
      "VALUES ('delete', ?1, ?2, ?3)");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, rowid); !s.ok()) return s;
  if (auto s = stmt->bind(2, title); !s.ok()) return s;
  if (auto s = stmt->bind(3, content); !s.ok()) return s;
  return stmt->run();
}

// No value means trigrams cannot narrow the search: "a_bc%" has no run of three characters, while
// "ab%cdef" gives "cde" and "def".
std::optional<std::string> trigram_match(std::string_view body) {
  // LIKE reads a pattern up to its first NUL; the tokenizer would not.
  if (!is_valid_utf8(body) || body.find('\0') != std::string_view::npos) return std::nullopt;
  std::unordered_set<std::string_view> seen;
  std::string match;
  size_t start = 0;
  // Running to body.size() inclusive closes the last run, which no wildcard ends.
  for (size_t i = 0; i <= body.size() && seen.size() < kMaxTrigrams; ++i) {
    if (i < body.size() && body[i] != '%' && body[i] != '_') continue;
    const std::vector<std::string_view> chars = characters(body.substr(start, i - start));
    start = i + 1;
    for (size_t c = 0; c + 3 <= chars.size() && seen.size() < kMaxTrigrams; ++c) {
      const std::string_view trigram(chars[c].data(),
                                     chars[c + 2].data() + chars[c + 2].size() - chars[c].data());
      if (!seen.insert(trigram).second) continue;
      // Each trigram a phrase of its own: one token.
      append_fts_phrase(match, trigram);
    }
  }
  if (match.empty()) return std::nullopt;
  return match;
}

}  // namespace penlore
