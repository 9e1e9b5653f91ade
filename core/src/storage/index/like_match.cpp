#include "storage/index/like_match.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <tuple>
#include <utility>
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

// How rare a byte is in prose, higher is rarer: the search anchors on the
// literal's two rarest bytes.
int rarity(unsigned char c) {
  static constexpr std::string_view kLettersByFrequency = "etaoinshrdlcumwfgypbvkjxqz";
  c = fold(c);
  if (c == ' ' || c == '\n') return -1;
  if (c >= 'a' && c <= 'z') return static_cast<int>(kLettersByFrequency.find(static_cast<char>(c)));
  if (c >= '0' && c <= '9') return 12;
  return 18;
}

}  // namespace

// One byte of the literal that every candidate position is tested for:
// `text byte | mask == value`. For a letter the mask sets the lower-case bit,
// so both cases (and nothing else) pass; any other byte must match exactly.
// Outside the anonymous namespace, since LikePattern::Literal holds two.
struct LikeAnchor {
  size_t offset = 0;
  unsigned char value = 0;
  unsigned char mask = 0;
};

namespace {

LikeAnchor anchor_at(std::string_view literal, size_t offset) {
  const unsigned char c = fold(static_cast<unsigned char>(literal[offset]));
  const bool letter = c >= 'a' && c <= 'z';
  return LikeAnchor{offset, c, static_cast<unsigned char>(letter ? 0x20 : 0)};
}

bool anchor_matches(const char* start, const LikeAnchor& anchor) {
  return (static_cast<unsigned char>(start[anchor.offset]) | anchor.mask) == anchor.value;
}

// First position in [from, last_start] where `literal` occurs, ASCII case
// ignored; npos when there is none. Candidates are the positions where both
// anchors match (sixteen positions per step with SSE2); each one is then
// compared in full.
size_t find_anchored(std::string_view text, std::string_view literal, size_t from,
                     const LikeAnchor& first, const LikeAnchor& second) {
  const char* base = text.data();
  const size_t last_start = text.size() - literal.size();
  size_t pos = from;
#if defined(__SSE2__)
  const __m128i first_value = _mm_set1_epi8(static_cast<char>(first.value));
  const __m128i first_mask = _mm_set1_epi8(static_cast<char>(first.mask));
  const __m128i second_value = _mm_set1_epi8(static_cast<char>(second.value));
  const __m128i second_mask = _mm_set1_epi8(static_cast<char>(second.mask));
  // A block of sixteen candidate starts reads bytes up to start + 15 + the
  // larger anchor offset, which lies inside the text while start + 15 does
  // not pass the last start.
  while (pos + 15 <= last_start) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos + first.offset));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos + second.offset));
    const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_mask), first_value),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, second_mask), second_value));
    for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits)); bits != 0;
         bits &= bits - 1) {
      const size_t start = pos + static_cast<size_t>(__builtin_ctz(bits));
      if (equal_folded(base + start, literal.data(), literal.size())) return start;
    }
    pos += 16;
  }
#endif
  for (; pos <= last_start; ++pos) {
    if (anchor_matches(base + pos, first) && anchor_matches(base + pos, second) &&
        equal_folded(base + pos, literal.data(), literal.size())) {
      return pos;
    }
  }
  return std::string_view::npos;
}

// The two rarest bytes of a literal, the first of them in case of ties.
std::pair<LikeAnchor, LikeAnchor> choose_anchors(std::string_view literal) {
  size_t key = 0;
  for (size_t i = 1; i < literal.size(); ++i) {
    if (rarity(static_cast<unsigned char>(literal[i])) >
        rarity(static_cast<unsigned char>(literal[key]))) {
      key = i;
    }
  }
  size_t other = key == 0 ? literal.size() - 1 : 0;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (i != key && rarity(static_cast<unsigned char>(literal[i])) >
                        rarity(static_cast<unsigned char>(literal[other]))) {
      other = i;
    }
  }
  return {anchor_at(literal, key), anchor_at(literal, other)};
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
  // The pattern is usually the same for every row of a statement: SQLite
  // keeps the prepared form with the argument while it does not change.
  auto* prepared = static_cast<LikePattern*>(sqlite3_get_auxdata(context, 0));
  const bool kept = prepared != nullptr;
  if (!kept) prepared = new LikePattern(std::string_view(pattern, pattern_bytes));
  sqlite3_result_int(context, prepared->matches(std::string_view(text, text_bytes)));
  if (!kept) {
    // SQLite may free it at once; it is not used after this call.
    sqlite3_set_auxdata(context, 0, prepared,
                        [](void* p) { delete static_cast<LikePattern*>(p); });
  }
}

}  // namespace

// One literal of a pattern with '%' only, as a range of the pattern.
struct LikePattern::Literal {
  size_t offset = 0;
  size_t size = 0;
  LikeAnchor first;
  LikeAnchor second;
};

LikePattern::LikePattern(std::string_view pattern)
    : pattern_(pattern), general_(pattern.find('_') != std::string_view::npos) {
  if (general_) return;
  size_t start = 0;
  for (;;) {
    const size_t percent = pattern.find('%', start);
    const size_t end = percent == std::string_view::npos ? pattern.size() : percent;
    Literal literal{start, end - start, {}, {}};
    if (literal.size > 0) {
      std::tie(literal.first, literal.second) = choose_anchors(pattern.substr(start, literal.size));
    }
    literals_.push_back(literal);
    if (percent == std::string_view::npos) break;
    start = percent + 1;
  }
}

LikePattern::LikePattern(const LikePattern&) = default;
LikePattern::LikePattern(LikePattern&&) noexcept = default;
LikePattern& LikePattern::operator=(const LikePattern&) = default;
LikePattern& LikePattern::operator=(LikePattern&&) noexcept = default;
LikePattern::~LikePattern() = default;

// With '%' only, the literals between them must occur in order, the first
// at the start and the last at the end unless a '%' frees them.
bool LikePattern::matches(std::string_view text) const {
  if (general_) return match_general(pattern_, text);
  const char* base = pattern_.data();
  if (literals_.size() == 1) {
    return text.size() == pattern_.size() && equal_folded(text.data(), base, text.size());
  }
  const Literal& head = literals_.front();
  const Literal& tail = literals_.back();
  if (text.size() < head.size || !equal_folded(text.data(), base, head.size)) return false;
  size_t pos = head.size;
  for (size_t i = 1; i + 1 < literals_.size(); ++i) {
    const Literal& literal = literals_[i];
    if (literal.size == 0) continue;
    if (literal.size > text.size() || pos > text.size() - literal.size) return false;
    const size_t found = find_anchored(text, std::string_view(base + literal.offset, literal.size),
                                       pos, literal.first, literal.second);
    if (found == std::string_view::npos) return false;
    pos = found + literal.size;
  }
  return text.size() - pos >= tail.size &&
         equal_folded(text.data() + text.size() - tail.size, base + tail.offset, tail.size);
}

bool like_match(std::string_view pattern, std::string_view text) {
  return LikePattern(pattern).matches(text);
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
