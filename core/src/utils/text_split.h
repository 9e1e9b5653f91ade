// Splitting text into lines and words.
#pragma once

#include <string_view>
#include <vector>

namespace penlore {

// Lines split at line feeds, a carriage return before the line feed dropped.
// A final line feed does not start an empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

// The words of a text separated by Unicode White_Space.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace penlore
