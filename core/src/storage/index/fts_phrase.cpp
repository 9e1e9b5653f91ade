/*
 * Quotes text for FTS5: say "hi" becomes "say ""hi""", and AND inside is plain text.
 */
#include "storage/index/fts_phrase.h"

namespace penlore {

void append_fts_phrase(std::string& query, std::string_view text) {
  if (!query.empty()) query += ' ';
  query += '"';
  for (char c : text) {
    if (c == '"') query += '"';
    query += c;
  }
  query += '"';
}

}  // namespace penlore
