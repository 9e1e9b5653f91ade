/*
 * Finds the first image link by forward searches, each starting past the previous match, and
 * copies out its target.
 */
#include "commands/files/markdown.h"

namespace penlore {

std::optional<std::string> markdown_image_target(std::string_view text) {
  const size_t bang = text.find("![");
  if (bang == std::string_view::npos) return std::nullopt;
  const size_t close = text.find(']', bang + 2);
  if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '(') {
    return std::nullopt;
  }
  const size_t open = close + 1;
  const size_t end = text.find(')', open + 1);
  if (end == std::string_view::npos) return std::nullopt;
  // For "![a](b.png)", open is 4 and end is 10: five characters from 5, "b.png".
  return std::string(text.substr(open + 1, end - open - 1));
}

}  // namespace penlore
