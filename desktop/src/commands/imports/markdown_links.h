// The destinations of a Markdown text's links and images, found the way the
// reader finds them (CommonMark with GitHub's tables, strikethrough and task
// lists; raw HTML is text there, so an <img> in it is no image), and their
// replacement in the text.
//
// Only destinations written as their plain characters are found: one with a
// backslash escape or a character reference ("a\_b.png", "a&amp;b.png")
// names its file in other characters than those of the source, and is left
// as written. A reference definition used by several links is one
// destination. Links in code spans, code blocks and the front matter are no
// links.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore {

struct LinkDestination {
  // Where the destination's characters stand in the text; inside the angle
  // brackets of the "<...>" form.
  std::size_t offset = 0;
  std::size_t size = 0;
  bool bracketed = false;
};

// The destinations in the order they stand in the text.
std::vector<LinkDestination> markdown_link_destinations(std::string_view text);

// `text` with each destination that `replace` answers (given the destination
// as written) replaced by the answer, written so that the reader takes it
// whole (in angle brackets when it holds a blank or a parenthesis).
std::string replace_link_destinations(
    std::string_view text, const std::function<std::optional<std::string>(std::string_view)>& replace);

}  // namespace penlore
