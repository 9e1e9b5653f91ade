// The value checks (secret_values.h) in parts, each a file of its own by
// what it knows:
//   secret_value_names.cpp      what a name says: its words, the secret words
//   secret_value_code.cpp       code or a literal: a value read where it
//                               starts, an identifier, a call, an expression
//   secret_value_strings.cpp    what a string says: a message, a label, a
//                               selector, a path, a pattern, a number
//   secret_value_stand_ins.cpp  stand-ins and placeholders
//   secret_value_shapes.cpp     the shape of a value: random, generated, its
//                               entropy, characters in their order, a UUID,
//                               a digest
//   secret_value_passwords.cpp  a password written out
//   secret_value_lines.cpp      where a value stands in its line
// What the parts share and what one asks of another stand here; only the
// parts include this header, the rest of the detector secret_values.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "secrets/secret_values.h"

namespace penlore {

inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The quotes a value may stand in.
inline constexpr ByteSet kQuotes("\"'`");

// Most entries differ from the word in length or first letter, which are
// told apart without a call to compare the rest.
template <typename List>
bool listed(const List& list, std::string_view word) {
  return !word.empty() && std::any_of(std::begin(list), std::end(list), [&](std::string_view entry) {
           return entry.size() == word.size() && entry.front() == word.front() && entry == word;
         });
}

// `listed` for a word of a name, which keeps its own case.
template <typename List>
bool listed_word(const List& list, std::string_view word) {
  return std::any_of(std::begin(list), std::end(list), [&](std::string_view lower) { return word_is(word, lower); });
}

// Calls `on_run` with each run of digits of `text`, in order.
template <typename OnRun>
void each_digit_run(std::string_view text, OnRun on_run) {
  for (size_t at = 0; at < text.size();) {
    if (!is_ascii_digit(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    on_run(text.substr(at, end - at));
    at = end;
  }
}

// Words a program uses for values it has not written: keywords and literals.
inline constexpr std::string_view kCodeWords[] = {
    "null",  "nil",   "None",      "NULL",   "none",  "true",     "false", "True",  "False",
    "undefined", "new", "await",   "this",   "self",  "super",    "function", "lambda", "fn",
    "async", "typeof", "not",      "yield",  "sizeof", "nullptr", "default", "typename",
    "template", "struct", "class", "enum",   "union", "decltype", "static_cast", "reinterpret_cast",
    "const_cast", "dynamic_cast", "instanceof", "require", "import"};

// Names.

// One of the words that say a value is a secret (kSecretWords), in any case.
inline bool is_secret_word(std::string_view word) { return listed_word(kSecretWords, word); }

// A word without the count after it ("password2", "String1", "token04"):
// up to three digits after two letters or more.
inline std::string_view without_count(std::string_view word) {
  size_t end = word.size();
  while (end > 0 && is_ascii_digit(word[end - 1]) && word.size() - end < 3) --end;
  if (end == word.size() || end < 2 || !is_ascii_letter(word[end - 1]) || !is_ascii_letter(word[end - 2])) return word;
  return word.substr(0, end);
}

// Shapes (is_sequence: secret_value_shapes.cpp).

// Characters in their order ("ABCDEFGH…", "1234567890", "abcdefgh"): nine
// in ten of the value's neighbours follow each other. An alphabet, never
// random. Read from its `first` character on, every `step`th.
bool is_sequence(std::string_view value, size_t first = 0, size_t step = 1);

// A count of bits in a name: "win32api", "base64url", "utf8str".
inline bool is_width(std::string_view digits) {
  constexpr std::string_view kWidths[] = {"8", "16", "32", "64", "128", "256", "512"};
  return listed(kWidths, digits);
}

// Strings (secret_value_strings.cpp).

// A URL, a path, or a name and the path it stands for (`data:/var/lib/db`).
bool is_url_or_path(std::string_view value);

// `0x9f86d081884c7d65`, `1.3.6.1.5.5.7.3.1`, `10.0.0.1:8080`: a number, an
// object identifier, a version or an address.
bool is_number_literal(std::string_view value);

}  // namespace penlore
