// The secret detector's verdict on each of many texts, for holding it against
// a set of labelled texts (bench/README.md, "The yardstick"): reads the texts
// on standard input, separated by NUL bytes, and prints one line per text, in
// order: its number, the family of the secret found ("-" when none) and 1
// when `contains_secret` finds one, 0 when not, separated by tabs.
//
//   secret_verdicts < texts
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "secrets/redact.h"

int main() {
  std::ios::sync_with_stdio(false);
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const std::string_view all(input);
  size_t number = 0;
  for (size_t start = 0;; ++number) {
    const size_t end = std::min(all.find('\0', start), all.size());
    const std::optional<std::string> family = penlore::secret_family(all.substr(start, end - start));
    fmt::print("{}\t{}\t{}\n", number, family.value_or("-"), family ? 1 : 0);
    if (end == all.size()) break;
    start = end + 1;
  }
}
