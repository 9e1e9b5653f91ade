// The marked block: the part of a file that the user also edits (CLAUDE.md,
// the Cursor rule) which belongs to this system. It runs from the start
// marker line through the end marker line; nothing the system writes into
// such a file lies outside it.
#pragma once

#include <string>
#include <string_view>

namespace penlore {

inline constexpr std::string_view kBlockStartMarker = "<!-- [penlore:start] -->";
inline constexpr std::string_view kBlockEndMarker = "<!-- [penlore:end] -->";

// `text` without its marked block: the text before the first start marker
// (trailing Unicode white space removed) and the text after the first end
// marker that follows it (leading white space removed), joined by one blank
// line when both hold text. A text without a start marker, or without an end
// marker after it, comes back unchanged.
std::string remove_marked_block(std::string_view text);

// `text` with its trailing white space removed, one blank line, then `block`;
// just `block` when `text` is empty (text of white space alone still gives
// the blank line, "\n\n", before the block). The block closes the
// result, with no line break after it.
std::string append_marked_block(std::string_view text, std::string_view block);

}  // namespace penlore
