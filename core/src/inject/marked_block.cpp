#include "inject/marked_block.h"

#include "utils/unicode.h"

namespace penlore {

std::string remove_marked_block(std::string_view text) {
  const size_t start = text.find(kBlockStartMarker);
  if (start == std::string_view::npos) return std::string(text);
  // The end marker is looked for after the start marker: a stray end marker
  // before it must not make the cut run backwards and duplicate text.
  const size_t end = text.find(kBlockEndMarker, start + kBlockStartMarker.size());
  if (end == std::string_view::npos) return std::string(text);

  const std::string_view before = trim_end(text.substr(0, start));
  const std::string_view after = trim_start(text.substr(end + kBlockEndMarker.size()));

  if (before.empty()) return std::string(after);
  if (after.empty()) return std::string(before);
  std::string joined;
  joined.reserve(before.size() + 2 + after.size());
  joined.append(before).append("\n\n").append(after);
  return joined;
}

std::string append_marked_block(std::string_view text, std::string_view block) {
  // Only an empty text gives the block alone; text of nothing but white space
  // still leaves the blank line before the block.
  const std::string_view head = trim_end(text);
  std::string joined;
  joined.reserve(head.size() + 2 + block.size());
  if (!text.empty()) joined.append(head).append("\n\n");
  joined.append(block);
  return joined;
}

}  // namespace penlore
