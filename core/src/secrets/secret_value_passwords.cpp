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
