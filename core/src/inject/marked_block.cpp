#include "inject/marked_block.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace penlore {
namespace {

// Byte offset after the last non-white-space code point of `text`.
size_t end_without_trailing_space(std::string_view text) {
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t at = end;
    UChar32 c;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, at, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = at;
  }
  return static_cast<size_t>(end);
}

// Byte offset of the first non-white-space code point of `text`.
size_t start_without_leading_space(std::string_view text) {
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t at = start;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = at;
  }
  return static_cast<size_t>(start);
}

}  // namespace

std::string remove_marked_block(std::string_view text) {
  const size_t start = text.find(kBlockStartMarker);
  if (start == std::string_view::npos) return std::string(text);
  // The end marker is looked for after the start marker: a stray end marker
  // before it must not make the cut run backwards and duplicate text.
  const size_t end = text.find(kBlockEndMarker, start + kBlockStartMarker.size());
  if (end == std::string_view::npos) return std::string(text);

  std::string_view before = text.substr(0, start);
  before = before.substr(0, end_without_trailing_space(before));
  std::string_view after = text.substr(end + kBlockEndMarker.size());
  after = after.substr(start_without_leading_space(after));

  if (before.empty()) return std::string(after);
  if (after.empty()) return std::string(before);
  std::string joined;
  joined.reserve(before.size() + 2 + after.size());
  joined.append(before).append("\n\n").append(after);
  return joined;
}

std::string append_marked_block(std::string_view text, std::string_view block) {
  const std::string_view head = text.substr(0, end_without_trailing_space(text));
  std::string joined;
  joined.reserve(head.size() + 2 + block.size());
  if (!head.empty()) joined.append(head).append("\n\n");
  joined.append(block);
  return joined;
}

}  // namespace penlore
