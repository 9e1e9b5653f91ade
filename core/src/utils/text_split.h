// Splitting text into words and lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penlore {

// The words of a text separated by Unicode White_Space.
std::vector<std::string_view> split_whitespace(std::string_view text);

// Lines cut at "\n" or "\r\n"; a final line ending adds no empty line, and a
// "\r" at the very end stays on the last line.
std::vector<std::string_view> split_lines(std::string_view text);

// The non-empty entries of a NUL-separated listing (git's "-z" output); a
// last entry without its NUL counts too.
std::vector<std::string> split_nul(std::string_view bytes);

}  // namespace penlore
