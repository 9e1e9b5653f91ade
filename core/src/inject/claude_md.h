// The instruction block in Claude Code's CLAUDE.md.
//
// The file belongs to the user; the system owns only its marked block, which
// it keeps as the last thing in the file. Each call reads and writes the whole
// file on the caller's thread; a change made to the file in between is lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

// The largest CLAUDE.md read (with a bound, never waiting on a FIFO).
inline constexpr std::uint64_t kInstructionFileLimit = 16ull << 20;

// The block text (start marker through end marker, no line break after it)
// with `sync_dir` inserted, in Chinese when `chinese` is set.
std::string build_claude_md_block(std::string_view sync_dir, bool chinese);

// Replaces any earlier block with a new one at the end of the file, after the
// user's text and one blank line. A missing file (and folder) is created.
// Errors are the read or write failure's own text.
Status install_claude_md_block(const std::filesystem::path& claude_md,
                               std::string_view sync_dir, bool chinese);

// Removes the block and writes the rest back (also when there was none).
// A missing file is left missing.
Status remove_claude_md_block(const std::filesystem::path& claude_md);

}  // namespace penlore
