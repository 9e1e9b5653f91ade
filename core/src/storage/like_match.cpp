#include "storage/like_match.h"

#include <cstring>
#include <string>
#include <vector>

namespace penlore {

namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool equal_folded(const char* text, const char* literal, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (fold(static_cast<unsigned char>(text[i])) != fold(static_cast<unsigned char>(literal[i]))) {
      return false;
    }
  }
  return true;
}

// Bytes of the character at `pos`: a lead byte and the continuation bytes
// after it, as SQLite's reader takes them.
size_t char_length(std::string_view text, size_t pos) {
  size_t end = pos + 1;
  if (static_cast<unsigned char>(text[pos]) >= 0xC0) {
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return end - pos;
}

// How rare a byte is in prose, higher is rarer: the search scans for the
// literal's rarest byte and checks the rest around each hit.
int rarity(unsigned char c) {
  static constexpr std::string_view kLettersByFrequency = "etaoinshrdlcumwfgypbvkjxqz";
  c = fold(c);
  if (c == ' ' || c == '\n') return -1;
  if (c >= 'a' && c <= 'z') return static_cast<int>(kLettersByFrequency.find(static_cast<char>(c)));
  if (c >= '0' && c <= '9') return 12;
  return 18;
}

// First position at or after `from` where `literal` occurs, ASCII case
// ignored; npos when there is none.
size_t find_folded(std::string_view text, std::string_view literal, size_t from) {
  if (literal.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (literal.size() > text.size()) return std::string_view::npos;
  size_t key = 0;
  for (size_t i = 1; i < literal.size(); ++i) {
    if (rarity(static_cast<unsigned char>(literal[i])) >
        rarity(static_cast<unsigned char>(literal[key]))) {
      key = i;
    }
  }
  const unsigned char lower = fold(static_cast<unsigned char>(literal[key]));
  const unsigned char upper = lower >= 'a' && lower <= 'z' ? lower - ('a' - 'A') : lower;
  const char* base = text.data();
  const size_t last_start = text.size() - literal.size();
  // Candidates for the key byte lie in [from + key, last_start + key].
  size_t pos = from + key;
  const size_t end = last_start + key + 1;
  while (pos < end) {
    const char* hit = static_cast<const char*>(std::memchr(base + pos, lower, end - pos));
    if (upper != lower) {
      size_t limit = hit ? static_cast<size_t>(hit - base) : end;
      if (const void* other = std::memchr(base + pos, upper, limit - pos)) {
        hit = static_cast<const char*>(other);
      }
    }
    if (!hit) return std::string_view::npos;
    const size_t start = static_cast<size_t>(hit - base) - key;
    if (equal_folded(base + start, literal.data(), literal.size())) return start;
    pos = static_cast<size_t>(hit - base) + 1;
  }
  return std::string_view::npos;
}

// Patterns with '%' only: the literals between them must occur in order,
// the first at the start and the last at the end unless a '%' frees them.
bool match_percent_only(std::string_view pattern, std::string_view text) {
  std::vector<std::string_view> literals;
  size_t start = 0;
  for (;;) {
    size_t percent = pattern.find('%', start);
    literals.push_back(pattern.substr(start, percent - start));
    if (percent == std::string_view::npos) break;
    start = percent + 1;
  }
  if (literals.size() == 1) {
    return text.size() == pattern.size() && equal_folded(text.data(), pattern.data(), text.size());
  }
  const std::string_view head = literals.front();
  const std::string_view tail = literals.back();
  if (text.size() < head.size() || !equal_folded(text.data(), head.data(), head.size())) {
    return false;
  }
  size_t pos = head.size();
  for (size_t i = 1; i + 1 < literals.size(); ++i) {
    size_t found = find_folded(text, literals[i], pos);
    if (found == std::string_view::npos) return false;
    pos = found + literals[i].size();
  }
  return text.size() - pos >= tail.size() &&
         equal_folded(text.data() + text.size() - tail.size(), tail.data(), tail.size());
}

// Any pattern: '%' remembers where to retry, '_' takes one character.
bool match_general(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  size_t retry_p = std::string_view::npos;
  size_t retry_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      retry_p = ++p;
      retry_t = t;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern[p] == '_') {
        ++p;
        t += char_length(text, t);
        continue;
      }
      const size_t plen = char_length(pattern, p);
      const size_t tlen = char_length(text, t);
      if (plen == tlen && equal_folded(text.data() + t, pattern.data() + p, plen)) {
        p += plen;
        t += tlen;
        continue;
      }
    }
    if (retry_p == std::string_view::npos) return false;
    retry_t += char_length(text, retry_t);
    p = retry_p;
    t = retry_t;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

void like_function(sqlite3_context* context, int, sqlite3_value** argv) {
  const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int pattern_bytes = sqlite3_value_bytes(argv[0]);
  if (pattern_bytes > sqlite3_limit(sqlite3_context_db_handle(context),
                                    SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
    sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  const int text_bytes = sqlite3_value_bytes(argv[1]);
  if (!pattern || !text) return;  // NULL, as LIKE gives
  sqlite3_result_int(context, like_match(std::string_view(pattern, pattern_bytes),
                                         std::string_view(text, text_bytes)));
}

}  // namespace

bool like_match(std::string_view pattern, std::string_view text) {
  if (pattern.find('_') == std::string_view::npos) return match_percent_only(pattern, text);
  return match_general(pattern, text);
}

Status register_like_match(SqliteDb& db) {
  if (sqlite3_create_function_v2(db.get(), "penlore_like", 2,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 like_function, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return db.last_error();
  }
  return ok_status();
}

}  // namespace penlore
