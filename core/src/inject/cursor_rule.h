// Cursor's global rule file `~/.cursor/rules/penlore.mdc`: a front-matter
// header, one blank line and the marked block. The file belongs to the system
// alone and is rewritten whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

// The rule text with `sync_dir` in its body (the header names ~/.penlore as
// fixed text); it ends with the end marker and no line break.
std::string build_cursor_rule(std::string_view sync_dir, bool chinese);

// Writes the rule as the whole file, creating its folders.
Status write_cursor_rule(const std::filesystem::path& rule_file, std::string_view sync_dir,
                         bool chinese);

// Deletes `path` when its metadata can be read; nothing to do otherwise. A
// folder at that path, or a file that cannot be deleted, is an error.
Status remove_file_if_exists(const std::filesystem::path& path);

}  // namespace penlore
