// Splitting text into words.
#pragma once

#include <string_view>
#include <vector>

namespace penlore {

// The words of a text separated by Unicode White_Space.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace penlore
