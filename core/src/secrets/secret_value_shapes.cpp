#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "secrets/secret_value_parts.h"

namespace penlore {

bool is_sequence(std::string_view value, size_t first, size_t step) {
  if (first >= value.size()) return false;
  const size_t count = (value.size() - first + step - 1) / step;
  if (count < 8) return false;
  size_t breaks = 0;
  for (size_t i = first + step; i < value.size(); i += step) {
    const bool follows = value[i] == value[i - step] + 1 || (value[i - step] == '9' && value[i] == '0');
    if (!follows && ++breaks * 10 > count - 1) return false;
  }
  return true;
}

bool looks_generated(std::string_view body) {
  size_t upper = 0, lower = 0;
  for (char c : body) {
    if (is_ascii_digit(c)) return true;
    if (is_ascii_upper(c)) ++upper;
    if (is_ascii_lower(c)) ++lower;
  }
  // Random letters: about as many of each case; an identifier's capitals
  // only start its words.
  return std::min(upper, lower) * 4 >= upper + lower && upper + lower > 0;
}

bool looks_random(std::string_view raw, bool introduced) {
  const std::string_view value = bare_value(raw);
  if (value.size() < (introduced ? 8u : 16u) || value.size() > 256) return false;
  // `::member`, `:py:data:`: the rest of a name, not a value.
  if (value.front() == ':' || value.front() == '=') return false;
  bool lower = false, upper = false, digit = false, other = false;
  for (char c : value) {
    if (is_ascii_lower(c)) {
      lower = true;
    } else if (is_ascii_upper(c)) {
      upper = true;
    } else if (is_ascii_digit(c)) {
      digit = true;
    } else {
      other = true;
    }
  }
  // Lower-case words joined by signs ("northwest-by-north") are prose.
  const int kinds = int(lower) + int(upper) + int(digit) + int(other);
  if (kinds < 2 || !(upper || digit)) return false;
  if (!introduced && !digit) return false;
  // The classes first: they refuse most words at a glance.
  if (is_identifier_shaped(value) || is_code_value(value) || is_url_or_path(value) || is_placeholder(value) ||
      is_code_string(value) || is_sequence(value)) {
    return false;
  }
  return entropy_bits(value) >= (introduced ? 2.5 : 3.0);
}

double entropy_bits(std::string_view value) {
  // Zero between calls: the second pass clears each count it reads, so
  // that a short value costs its own characters, not a table's.
  thread_local std::array<size_t, 256> counts{};
  for (unsigned char c : value) ++counts[c];
  double bits = 0;
  for (unsigned char c : value) {
    if (counts[c] == 0) continue;
    const double p = static_cast<double>(counts[c]) / static_cast<double>(value.size());
    bits -= p * std::log2(p);
    counts[c] = 0;
  }
  return bits;
}

namespace {

// The longest run of a token's body between '_', '-' and '.': where a token
// keeps its secret.
std::string_view longest_part(std::string_view body) {
  std::string_view core;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find_first_of("_-.", start);
    if (end == std::string_view::npos) end = body.size();
    if (end - start > core.size()) core = body.substr(start, end - start);
    start = end + 1;
  }
  return core;
}

// A name's digits are widths and counts ("TruncF128toI128U",
// "NarrowUn32to16x4"): a run of two or more that is a width, the others
// single digits or widths.
bool digits_are_widths(std::string_view core) {
  bool width = false;
  bool other_run = false;
  each_digit_run(core, [&](std::string_view run) {
    if (run.size() >= 2 && is_width(run)) {
      width = true;
    } else if (run.size() >= 2) {
      other_run = true;
    }
  });
  return width && !other_run;
}

// How a body's characters stand when it is split into words as a name is
// ("With", "SHA", "RC", "Ecf", "z"): those in words of three letters or
// more, those in such words that can be spoken (a vowel), and its runs of
// digits.
struct WordShare {
  size_t in_words = 0;
  size_t in_spoken_words = 0;
  size_t digit_runs = 0;
};
WordShare word_share(std::string_view core) {
  WordShare share;
  size_t i = 0;
  while (i < core.size()) {
    if (is_ascii_digit(core[i])) {
      while (i < core.size() && is_ascii_digit(core[i])) ++i;
      ++share.digit_runs;
      continue;
    }
    size_t end = i;
    while (end < core.size() && is_ascii_upper(core[end])) ++end;
    // Capitals then lower case: the last capital starts the next word.
    if (end - i >= 2 && end < core.size() && is_ascii_lower(core[end])) --end;
    if (end - i <= 1) {
      while (end < core.size() && is_ascii_lower(core[end])) ++end;
    }
    if (end - i >= 3) {
      share.in_words += end - i;
      const std::string_view word = core.substr(i, end - i);
      if (word.find_first_of("aeiouAEIOU") != std::string_view::npos) share.in_spoken_words += end - i;
    }
    i = end > i ? end : i + 1;
  }
  return share;
}

}  // namespace

bool looks_generated_body(std::string_view body) {
  const std::string_view core = longest_part(body);
  if (core.size() < 16 || is_placeholder_token(core) || is_identifier_shaped(core)) return false;
  bool lower = false, upper = false, digit = false, hex_only = true;
  for (char c : core) {
    lower = lower || is_ascii_lower(c);
    upper = upper || is_ascii_upper(c);
    digit = digit || is_ascii_digit(c);
    hex_only = hex_only && is_ascii_hex(c) && !is_ascii_upper(c);
  }
  // A digest in a file's or a build's name is hexadecimal ("app-3f9a….js");
  // a written word has no digit.
  if (hex_only || !digit || entropy_bits(core) < 3.3) return false;
  if (digits_are_widths(core)) return false;
  // A name's letters stand in words of three or more ("256WithRSAEncryption",
  // "KMACWithSHAKE256"), generated letters mostly in shorter ones; words that
  // can be spoken ("Vertex", "Attrib" in "glVertexAttrib4fvNV") hold less of
  // a generated value than 2 in 5 of its characters.
  const WordShare share = word_share(core);
  if (upper && lower) {
    return share.in_words * 100 < core.size() * 64 && share.in_spoken_words * 100 < core.size() * 40;
  }
  // One case: digits strewn through, as a generated value has them
  // ("NRAA…", base 36), not a number at a name's end ("pilotattribute27").
  return core.size() >= 20 && share.digit_runs >= 3;
}

bool is_uuid(std::string_view value) {
  if (value.size() != 36) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return false;
    if (!dash && !is_ascii_digit(c) && !(lower_ascii(c) >= 'a' && lower_ascii(c) <= 'f')) return false;
  }
  return true;
}

bool is_integrity_digest(std::string_view text, size_t at) {
  struct Hash {
    std::string_view name;
    size_t bytes;
  };
  static constexpr Hash kHashes[] = {{"md5", 16},    {"sha1", 20},   {"sha224", 28},
                                     {"sha256", 32}, {"sha384", 48}, {"sha512", 64}};
  // The name: a word of at most six letters and digits, then '-'.
  size_t dash = at;
  while (dash < text.size() && dash - at <= 6 && (is_ascii_letter(text[dash]) || is_ascii_digit(text[dash]))) ++dash;
  if (dash >= text.size() || text[dash] != '-') return false;
  const std::string_view name = text.substr(at, dash - at);
  const auto hash = std::find_if(std::begin(kHashes), std::end(kHashes),
                                 [&](const Hash& h) { return word_is(name, h.name); });
  if (hash == std::end(kHashes)) return false;
  size_t end = dash + 1;
  bool hex = true;
  while (end < text.size() && (is_ascii_letter(text[end]) || is_ascii_digit(text[end]) || text[end] == '+' || text[end] == '/')) {
    hex = hex && is_ascii_hex(text[end]);
    ++end;
  }
  const size_t digits = end - dash - 1;
  size_t padding = 0;
  while (end < text.size() && text[end] == '=' && padding < 2) ++end, ++padding;
  if (end < text.size() && (is_ascii_letter(text[end]) || is_ascii_digit(text[end]) || one_of(text[end], "_-.+/="))) {
    return false;
  }
  if (hex && padding == 0 && digits == 2 * hash->bytes) return true;
  // Base64: a character for every six bits, padded to a multiple of four or not at all.
  const size_t unpadded = (hash->bytes * 8 + 5) / 6;
  return digits == unpadded && (padding == 0 || digits + padding == (hash->bytes + 2) / 3 * 4);
}

}  // namespace penlore
