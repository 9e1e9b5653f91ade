// Plain searches, byte for byte: a part in a text, a text in a list.
// unicode.h's `lower_contains` searches in any case.
#pragma once

#include <algorithm>
#include <string_view>

namespace penlore {

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Whether `value` is one of the texts of `list` (an array of string views).
template <typename List>
bool is_one_of(std::string_view value, const List& list) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

}  // namespace penlore
