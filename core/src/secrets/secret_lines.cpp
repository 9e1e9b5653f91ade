#include "secrets/secret_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "secrets/secret_pairs.h"
#include "secrets/secret_values.h"

namespace penlore {

TextLines::TextLines(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (const char* at = static_cast<const char*>(std::memchr(text.data(), '\n', text.size())); at;
       at = static_cast<const char*>(std::memchr(at + 1, '\n', text.data() + text.size() - at - 1))) {
    starts_.push_back(static_cast<size_t>(at - text.data()) + 1);
  }
}

const std::vector<size_t>& TextLines::folded_lines() {
  if (!folded_known_) {
    for (std::string_view sign : {"\u212A", "\u017F"}) {
      size_t line = 0;
      for (size_t at = text_.find(sign); at != std::string_view::npos; at = text_.find(sign, at + 1)) {
        line = line_from(line, at);
        folded_.push_back(line);
      }
    }
    folded_known_ = true;
  }
  return folded_;
}

namespace {

// What ends a value prose gives: the characters its pattern leaves out.
constexpr ByteSet kEndsProseValue(" \t\n\v\f\r\"'`<>");

// Where `literal` (in lower case) first occurs in `text` from `from` on,
// whatever the case of the text's letters. Sixteen places are tried at once
// by the literal's first and last characters in either case, and only
// those where both are found are compared: a literal on many lines costs
// one pass, where memmem's set-up each call cost more than the search on a
// code page (and needed a lower-case copy of the text).
size_t find_literal(std::string_view text, std::string_view literal, size_t from) {
  const size_t n = literal.size();
  if (from > text.size() || text.size() - from < n) return std::string::npos;
  if (n == 0) return from;
  const auto found_at = [&](size_t at) { return word_is(text.substr(at, n), literal); };
  size_t at = from;
#if defined(__SSE2__)
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const __m128i first = _mm_set1_epi8(literal.front());
  const __m128i first_capital = _mm_set1_epi8(upper(literal.front()));
  const __m128i last = _mm_set1_epi8(literal.back());
  const __m128i last_capital = _mm_set1_epi8(upper(literal.back()));
  for (; at + n - 1 + 16 <= text.size(); at += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + n - 1));
    const __m128i both =
        _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(starts, first_capital)),
                      _mm_or_si128(_mm_cmpeq_epi8(ends, last), _mm_cmpeq_epi8(ends, last_capital)));
    for (auto places = static_cast<uint32_t>(_mm_movemask_epi8(both)); places != 0; places &= places - 1) {
      const size_t candidate = at + static_cast<size_t>(std::countr_zero(places));
      if (found_at(candidate)) return candidate;
    }
  }
#endif
  for (; at + n <= text.size(); ++at) {
    if (found_at(at)) return at;
  }
  return std::string::npos;
}

}  // namespace

// The lines that hold one of `literals`, whatever its letters' case.
void mark_literals(const std::vector<std::string>& literals, TextLines& lines, std::vector<char>& marks) {
  const std::string_view text = lines.text();
  for (const std::string& literal : literals) {
    size_t line = 0;
    for (size_t at = find_literal(text, literal, 0); at != std::string::npos;
         at = find_literal(text, literal, lines.end(line) + 1)) {
      line = lines.line_from(line, at);
      marks[line] = 1;
    }
  }
  for (size_t line : lines.folded_lines()) marks[line] = 1;
}

namespace {

// Whether the match of a pair of `form` that ends at `end` may end with the
// form's operator: "==" or "!=" of a comparison, "=>" of an arrow; an
// assignment's '=' never follows '=', '!', '<' or '>' (a comparison's).
bool ends_with_operator(PairForm form, std::string_view text, size_t end) {
  if (form == PairForm::comparison) return end >= 2 && (text[end - 2] == '=' || text[end - 2] == '!');
  if (form == PairForm::arrow) return end >= 2 && text[end - 2] == '=';
  if (form == PairForm::assignment) return end < 2 || !one_of(text[end - 2], "=!<>");
  return true;
}

// The characters of a pair's name, and those (a byte of a character beyond
// ASCII) that may stand in one of its words written with a sign that case
// folding takes for a letter (the Kelvin sign for 'k').
constexpr ByteSet kPairNameCharacters = [] {
  ByteSet set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-");
  for (int c = 0x80; c < 0x100; ++c) set.has[static_cast<size_t>(c)] = true;
  return set;
}();
// Whether a pair's name may hold a secret's word: the name of every pair
// rule holds one of the stems (secret_words.h).
bool may_be_secret_name(std::string_view name) {
  return kSecretNameMarkers.in(name) ||
         std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether a pair rule of `form` may have a name that holds a secret's word
// before the operator or quote whose last character is at `at`: every pair
// rule puts its name (a run of name characters) right before
// it, but for blanks, a quote, a bracket, a comparison's signs, a call's
// parenthesis or an argument's comma. An assignment may put a declared type
// between (`password: Optional[str] =`), and is not told here.
bool secret_name_before(PairForm form, std::string_view text, size_t at) {
  size_t i = at;
  const auto skip = [&](auto in_set) {
    while (i > 0 && in_set(text[i - 1])) --i;
  };
  const auto skip_one = [&](std::string_view set) {
    if (i > 0 && one_of(text[i - 1], set)) --i;
  };
  const auto name_ends_here = [&] {
    const size_t end = i;
    skip(kPairNameCharacters);
    return may_be_secret_name(text.substr(i, end - i));
  };
  switch (form) {
    case PairForm::colon:
      skip(is_blank_char);
      skip_one("\"'`");
      return name_ends_here();
    case PairForm::arrow:
      if (i > 0) --i;  // the '=' of "=>"
      skip(is_blank_char);
      skip_one("\"'`");
      return name_ends_here();
    case PairForm::comparison:
      skip([](char c) { return c == '=' || c == '!'; });
      skip(is_blank_char);
      skip_one("]");
      skip_one("\"'`");
      return name_ends_here();
    case PairForm::spaced:
    case PairForm::call:
    case PairForm::argument:
      // `name "…"`, `name("…"` or `{"…"`, `"name", "…"`.
      skip(is_blank_char);
      if (i > 0 && one_of(text[i - 1], "({")) {
        --i;
        skip(is_blank_char);
      } else if (i > 0 && text[i - 1] == ',') {
        --i;
        skip(is_blank_char);
        skip_one("\"'`");
      }
      return name_ends_here();
    default:
      return true;
  }
}

// The lines where a pair of `form` (one whose value follows its match) may
// count: after its operator or quote, a value that pair_value_refused does
// not refuse, with a name before it that may say secret.
void mark_pair_values(PairForm form, TextLines& lines, std::vector<char>& marks) {
  const std::string_view text = lines.text();
  static constexpr std::string_view kQuotes = "\"'`";
  const std::string_view last = form == PairForm::colon   ? ":"
                                : form == PairForm::arrow ? ">"
                                : quoted_form(form) && form != PairForm::comparison ? kQuotes
                                                                                     : "=";
  // Where each of the operator's characters comes next: memchr passes over
  // the text between them at once, where most of a page is neither.
  std::array<size_t, kQuotes.size()> next{};
  const auto find = [&](char c, size_t from) {
    const void* at = from < text.size() ? std::memchr(text.data() + from, c, text.size() - from) : nullptr;
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : text.size();
  };
  for (size_t i = 0; i < last.size(); ++i) next[i] = find(last[i], 0);
  size_t line = 0;
  size_t from = 0;
  while (true) {
    for (size_t i = 0; i < last.size(); ++i) {
      if (next[i] < from) next[i] = find(last[i], from);
    }
    const size_t at = *std::min_element(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(last.size()));
    if (at >= text.size()) break;
    from = at + 1;
    line = lines.line_from(line, at);
    if (marks[line]) {
      from = lines.end(line) + 1;
      continue;
    }
    if (!ends_with_operator(form, text, at + 1) || !secret_name_before(form, text, at)) continue;
    if (value_after(form, text, at + 1)) marks[line] = 1;
  }
}

// At most `count` UTF-8 characters of `text` from its start.
std::string_view first_characters(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return text.substr(0, at);
}

// Sixteen bytes of a text, a bit a byte: those that belong to a run, and
// two signs its bytes may show.
struct RunMasks {
  uint32_t in_run = 0;
  uint32_t first = 0;
  uint32_t second = 0;
};

#if defined(__SSE2__)
// The bytes of a block within lo..hi, as a mask of 0xFF bytes.
inline __m128i bytes_within(__m128i bytes, char lo, char hi) {
  const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_subs_epu8(above, _mm_set1_epi8(static_cast<char>(hi - lo))), _mm_setzero_si128());
}
inline __m128i bytes_equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }
inline uint32_t byte_mask(__m128i bytes) { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }
#else
// The masks of the 16 bytes at `block` from a table of each byte's class
// (bit 0: in a run, bit 1: the first sign, bit 2: the second).
RunMasks masks_from_table(const std::array<uint8_t, 256>& table, const char* block) {
  RunMasks masks;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t c = table[static_cast<unsigned char>(block[i])];
    masks.in_run |= uint32_t{c & 1u} << i;
    masks.first |= uint32_t{(c >> 1) & 1u} << i;
    masks.second |= uint32_t{(c >> 2) & 1u} << i;
  }
  return masks;
}
#endif

// Calls `on_run(begin, end, signs)` for every longest run of bytes that
// `classify` (16 bytes at a time, RunMasks) puts in a run, from left to
// right; `signs` has bit 0 when a byte of the run showed the first sign,
// bit 1 the second. A scan a character at a time spent most of its time
// on the branch at every byte; a block's masks tell where runs start and
// end with a few instructions each.
template <typename Classify, typename OnRun>
void for_each_run(std::string_view text, Classify classify, OnRun on_run) {
  constexpr size_t kNone = std::string_view::npos;
  size_t start = kNone;
  uint32_t signs = 0;
  const auto signs_in = [](const RunMasks& masks, uint32_t span) {
    return ((masks.first & span) ? 1u : 0u) | ((masks.second & span) ? 2u : 0u);
  };
  for (size_t block = 0; block < text.size(); block += 16) {
    RunMasks masks;
    if (block + 16 <= text.size()) {
      masks = classify(text.data() + block);
    } else {
      // The last bytes, and blanks after them (in no run).
      char last[16];
      std::memset(last, ' ', sizeof last);
      std::memcpy(last, text.data() + block, text.size() - block);
      masks = classify(last);
    }
    uint32_t from = 0;
    while (from < 16) {
      const uint32_t ahead = 0xFFFFu << from & 0xFFFFu;
      if (start != kNone) {
        const uint32_t out = ~masks.in_run & ahead;
        if (out == 0) {
          signs |= signs_in(masks, ahead);
          break;
        }
        const auto end = static_cast<uint32_t>(std::countr_zero(out));
        signs |= signs_in(masks, ahead & ((1u << end) - 1));
        on_run(start, block + end, signs);
        start = kNone;
        from = end;
      } else {
        const uint32_t in = masks.in_run & ahead;
        if (in == 0) break;
        from = static_cast<uint32_t>(std::countr_zero(in));
        start = block + from;
        signs = 0;
      }
    }
  }
  if (start != kNone) on_run(start, text.size(), signs);
}

// A word's sign that it may hold a random value.
constexpr ByteSet kCapitalOrDigit("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// Whether a word (up to a blank, a quote or a bracket) holds a value that
// prose may give as a secret: what the prose rules take as the value, the
// word's first 256 characters or those after a ':' or '=' in it
// (`token=…`), random by the entropy rule's lower bar, which the stricter
// one implies. Such a value holds a capital or a digit.
bool holds_random_value(std::string_view word) {
  if (std::none_of(word.begin(), word.end(), kCapitalOrDigit)) return false;
  for (size_t from = 0; from + 8 <= word.size(); ++from) {
    if ((from == 0 || word[from - 1] == ':' || word[from - 1] == '=') &&
        looks_random(first_characters(word.substr(from), 256), true)) {
      return true;
    }
  }
  return false;
}

// The lines with a word that holds a value prose may give as a secret.
void mark_random_words(TextLines& lines, std::vector<char>& marks) {
  const std::string_view text = lines.text();
  // Code repeats its names and calls from line to line: each word that may
  // hold a random value is judged once a text, its verdict kept in a small
  // table (a word that finds its slot taken is judged again).
  struct Judged {
    std::string_view word;
    bool random = false;
  };
  std::array<Judged, 128> judged{};
  // A word: up to what ends a value prose gives; its sign, a capital or a
  // digit, without which it holds no random value.
  const auto classify = [](const char* block) {
#if defined(__SSE2__)
    static_assert(ByteSet(" \"'`<>\t\n\v\f\r").has == kEndsProseValue.has, "the ends tested below");
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i ends = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(bytes_equal(bytes, ' '), bytes_equal(bytes, '"')),
                     _mm_or_si128(bytes_equal(bytes, '\''), bytes_equal(bytes, '`'))),
        _mm_or_si128(_mm_or_si128(bytes_equal(bytes, '<'), bytes_equal(bytes, '>')),
                     bytes_within(bytes, '\t', '\r')));
    RunMasks masks;
    masks.in_run = ~byte_mask(ends) & 0xFFFFu;
    masks.first = byte_mask(_mm_or_si128(bytes_within(bytes, 'A', 'Z'), bytes_within(bytes, '0', '9')));
    return masks;
#else
    static constexpr std::array<uint8_t, 256> kClass = [] {
      std::array<uint8_t, 256> table{};
      for (size_t c = 0; c < 256; ++c) {
        table[c] = static_cast<uint8_t>((kEndsProseValue.has[c] ? 0 : 1) | (kCapitalOrDigit.has[c] ? 2 : 0));
      }
      return table;
    }();
    return masks_from_table(kClass, block);
#endif
  };
  size_t line = 0;
  for_each_run(text, classify, [&](size_t at, size_t end, uint32_t signs) {
    if (end - at < 8 || !(signs & 1u)) return;
    line = lines.line_from(line, at);
    if (marks[line]) return;
    const std::string_view word = text.substr(at, end - at);
    Judged& slot = judged[std::hash<std::string_view>()(word) % judged.size()];
    if (slot.word.data() == nullptr || slot.word != word) slot = {word, holds_random_value(word)};
    if (slot.random) marks[line] = 1;
  });
}

// The lines with what a token's body needs to look generated: 16 letters,
// digits or '=' in a row between its separators, a digit and a character
// beyond lower-case hexadecimal among them.
void mark_token_bodies(TextLines& lines, std::vector<char>& marks) {
  // A body's bytes: letters, digits and '='; its signs, a digit and a
  // character beyond lower-case hexadecimal.
  const auto classify = [](const char* block) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i digits = bytes_within(bytes, '0', '9');
    const __m128i in_run = _mm_or_si128(_mm_or_si128(bytes_within(bytes, 'A', 'Z'), bytes_within(bytes, 'a', 'z')),
                                        _mm_or_si128(digits, bytes_equal(bytes, '=')));
    RunMasks masks;
    masks.in_run = byte_mask(in_run);
    masks.first = byte_mask(digits);
    masks.second = byte_mask(_mm_andnot_si128(_mm_or_si128(digits, bytes_within(bytes, 'a', 'f')), in_run));
    return masks;
#else
    static constexpr std::array<uint8_t, 256> kClass = [] {
      std::array<uint8_t, 256> table{};
      for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789=")) {
        const bool is_digit = c >= '0' && c <= '9';
        table[static_cast<unsigned char>(c)] =
            static_cast<uint8_t>(1 | (is_digit ? 2 : 0) | (is_digit || (c >= 'a' && c <= 'f') ? 0 : 4));
      }
      return table;
    }();
    return masks_from_table(kClass, block);
#endif
  };
  size_t line = 0;
  for_each_run(lines.text(), classify, [&](size_t at, size_t end, uint32_t signs) {
    if (end - at < 16 || signs != 3u) return;
    line = lines.line_from(line, at);
    marks[line] = 1;
  });
}

}  // namespace

const std::vector<char>& TextLines::lines_with(LineSign sign) {
  const auto index = static_cast<size_t>(sign);
  std::vector<char>& marks = signs_[index];
  if (signs_known_[index]) return marks;
  marks.assign(count(), 0);
  switch (sign) {
    case LineSign::literals:
    case LineSign::count:
      break;
    case LineSign::assigned_value:
      mark_pair_values(PairForm::assignment, *this, marks);
      break;
    case LineSign::colon_value:
      mark_pair_values(PairForm::colon, *this, marks);
      break;
    case LineSign::arrow_value:
      mark_pair_values(PairForm::arrow, *this, marks);
      break;
    case LineSign::compared_value:
      mark_pair_values(PairForm::comparison, *this, marks);
      break;
    case LineSign::quoted_value:
      mark_pair_values(PairForm::spaced, *this, marks);
      break;
    case LineSign::random_word:
      mark_random_words(*this, marks);
      break;
    case LineSign::token_body:
      mark_token_bodies(*this, marks);
      break;
  }
  signs_known_[index] = true;
  return marks;
}

}  // namespace penlore
