// Front matter: the leading "---" block of a Markdown file, one "key: value"
// per line.
//
// Two forms exist. The strict form (every reader and writer of the core)
// opens with "---" and a line ending at the very start of the text and closes
// at the first line feed followed by "---" after that. The lenient form (the
// desktop readers `front_matter_value` and `strip_front_matter`) opens with
// any text that begins with "---" and closes at the next "---" anywhere.
// Whitespace is the Unicode White_Space set. All functions are pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/datetime.h"

namespace penlore {

struct StrictFrontMatter {
  std::string_view block;  // between the opening line ending and the closing line feed
  std::string_view after;  // everything after the closing "---" (rest of that line included)
};

std::optional<StrictFrontMatter> parse_strict_front_matter(std::string_view text);

// The strict block with whitespace removed at both ends.
std::optional<std::string> front_matter_block(std::string_view text);

// First non-empty value of "updated:", then "date:", then "created:".
std::optional<std::string> front_matter_time_value(std::string_view text);
// First non-empty value of "date:", then "created:", then "updated:".
std::optional<std::string> front_matter_created_value(std::string_view text);

// The value of `key` (without colon) in the lenient front matter.
std::optional<std::string> front_matter_value(std::string_view text, std::string_view key);
// The text after the lenient front matter, leading whitespace removed; the
// text unchanged when it has none.
std::string strip_front_matter(std::string_view text);

// Sets every "updated:" line of the strict front matter to the time stamp of
// `now`, adding one when there is none. Text without front matter is
// returned unchanged.
std::string touch_updated(std::string_view text, TimePoint now);

// Sets `key: value` for each pair in the strict front matter: the first line
// of a key takes the value (later lines of that key go), a missing key is
// added at the block's end. Text without front matter gets a block of the
// pairs before it. Values are written as given (one line each).
std::string set_front_matter_values(
    std::string_view text, const std::vector<std::pair<std::string, std::string>>& values);

// Turns a bare date of today (local date of `now`) in the first present key of
// "updated:", "date:", "created:" into the full time stamp of `now`.
std::string fill_today_timestamp(std::string_view text, TimePoint now);

}  // namespace penlore
