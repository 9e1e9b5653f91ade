// Unicode helpers on ICU: White_Space trimming, the Alphabetic and Numeric
// character classes, and full (context-sensitive) lower-casing. All texts are
// UTF-8; ill-formed bytes are never produced and are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace penlore {

bool is_white_space(char32_t c);
// The Unicode Alphabetic property.
bool is_alphabetic(char32_t c);
// Numeric characters: general categories Nd, Nl and No.
bool is_numeric(char32_t c);

// Remove White_Space characters at the start, the end, or both ends.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

// Full Unicode lower-casing (one character may become several; a final
// Greek sigma becomes ς).
std::string to_lower(std::string_view text);
// Whether to_lower(text) holds `lowered` (a text already lower-cased).
bool lower_contains(std::string_view text, std::string_view lowered);

// Calls `fn(code_point, bytes)` for each character of a UTF-8 text; an
// ill-formed sequence is passed as U+FFFD with the bytes it spans.
template <typename Fn>
void for_each_char(std::string_view text, Fn&& fn);

// Decodes the character starting at `pos` and advances `pos` past it.
char32_t next_char(std::string_view text, size_t& pos);
// Decodes the character ending at `end` and moves `end` to its start.
char32_t prev_char(std::string_view text, size_t& end);
// Appends the UTF-8 encoding of `c`.
void append_utf8(std::string& out, char32_t c);
// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD (a
// character cut off at the end becomes one U+FFFD).
std::string lossy_utf8(std::string_view bytes);

// ASCII letters lower-cased, every other byte left as it is.
std::string ascii_lower(std::string_view text);

// The first `count` characters (Unicode scalar values) of a UTF-8 text.
std::string_view first_chars(std::string_view text, size_t count);

template <typename Fn>
void for_each_char(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = next_char(text, pos);
    fn(c, text.substr(start, pos - start));
  }
}

}  // namespace penlore
