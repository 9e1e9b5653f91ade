// A faster equivalent of SQLite's two-argument LIKE, for the substring
// search of the index, which runs it over every stored text.
//
// Semantics are SQLite's: '%' matches any run of characters (none
// included), '_' exactly one character, the 26 ASCII letters match either
// case, every other character matches only itself; there is no escape
// character. A character is a UTF-8 lead byte with the continuation bytes
// that follow it, as SQLite reads them. The common pattern shape, literals
// between '%', is matched by a search that tests sixteen positions at a time
// for two bytes of the literal instead of SQLite's character-by-character
// loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// Whether `text` matches the LIKE `pattern`.
bool like_match(std::string_view pattern, std::string_view text);

// A LIKE pattern prepared once for many texts: the literals between '%'
// split out and the bytes that the search anchors on chosen.
class LikePattern {
 public:
  explicit LikePattern(std::string_view pattern);
  LikePattern(const LikePattern&);
  LikePattern(LikePattern&&) noexcept;
  LikePattern& operator=(const LikePattern&);
  LikePattern& operator=(LikePattern&&) noexcept;
  ~LikePattern();

  bool matches(std::string_view text) const;

 private:
  struct Literal;
  std::string pattern_;
  bool general_ = false;  // holds '_': matched character by character
  std::vector<Literal> literals_;
};

// Registers like_match as the SQL function `penlore_like(pattern, text)` on
// the connection: NULL when either argument is NULL, else 0 or 1. A pattern
// longer than SQLite's LIKE pattern limit fails as LIKE does.
Status register_like_match(SqliteDb& db);

}  // namespace penlore
