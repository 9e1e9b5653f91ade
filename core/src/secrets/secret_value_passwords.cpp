#include <algorithm>
#include <array>
#include <cstddef>

#include "secrets/secret_value_parts.h"

namespace penlore {

bool is_password_literal(std::string_view raw, size_t min_length) {
  const std::string_view value = bare_value(raw);
  if (value.size() < min_length || value.size() > 128 || has_blank(value) || is_placeholder(value) ||
      listed(kCodeWords, value) || is_number_literal(value) || is_url_or_path(value)) {
    return false;
  }
  // What documentation calls it: "the --username and --password options".
  for (std::string_view noun : {"option", "options", "flag", "flags", "argument", "arguments", "parameter",
                                "parameters", "switch", "instead"}) {
    if (value == noun) return false;
  }
  // A lookup of openssl's: `-passin env:VAR`, `file:path`, `fd:3`.
  if (value.starts_with("env:") || value.starts_with("file:") || value.starts_with("fd:")) return false;
  // A port, a range or an option: `-p 5432`, `-p 8080:80`, `-p -`.
  if (value.front() == '-' || std::all_of(value.begin(), value.end(), [](char c) {
        return is_ascii_digit(c) || c == ':' || c == '.' || c == '-' || c == '/';
      })) {
    return false;
  }
  return true;
}

bool letters_and_digits(std::string_view word) {
  bool letter = false;
  bool digit = false;
  for (char c : word) {
    if (is_ascii_letter(c)) {
      letter = true;
    } else if (is_ascii_digit(c)) {
      digit = true;
    } else {
      return false;
    }
  }
  return letter && digit;
}

bool reads_as_password(std::string_view word) {
  if (word.size() < 6 || word.size() > 64 || !letters_and_digits(word)) return false;
  size_t runs = 0;
  bool other_than_widths = false;
  each_digit_run(word, [&](std::string_view run) {
    ++runs;
    other_than_widths = other_than_widths || !is_width(run);
  });
  // One digit at the end counts a name's ("userInput1").
  const bool count = runs == 1 && is_ascii_digit(word.back()) && !is_ascii_digit(word[word.size() - 2]);
  if (!other_than_widths || count) return false;
  for (std::string_view part : NameWords(word)) {
    const std::string_view stem = without_count(part);
    if (is_secret_word(stem) || word_is(stem, "key")) return false;
  }
  return !is_stand_in(word);
}

size_t kinds_of_signs(std::string_view value) {
  std::array<bool, 256> seen{};
  size_t kinds = 0;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && !seen[byte]) {
      seen[byte] = true;
      ++kinds;
    }
  }
  return kinds;
}

}  // namespace penlore
