// ASCII character classes and case, for texts whose syntax is ASCII (URLs,
// key names, the shapes of secrets): no locale and no Unicode table is
// asked. unicode.h holds the Unicode classes.
#pragma once

namespace penlore {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_letter(char c) { return is_ascii_lower(c) || is_ascii_upper(c); }
constexpr bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A blank or a tab.
constexpr bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// An ASCII capital in lower case; any other byte as it is.
constexpr char lower_ascii(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace penlore
