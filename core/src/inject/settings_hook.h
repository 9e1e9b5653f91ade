// The post-edit hook in Claude Code's settings.json.
//
// After each use of its Write or Edit tool, Claude Code runs the hook command
// with the tool call as JSON on standard input. For a file inside the data
// directory the command commits (through `penlore sync` when the tool is
// there, else with git directly) and pushes; whatever the file, it starts
// `penlore capture --quiet` in the background. The system's entry is the
// element of hooks.PostToolUse tagged `"_source": "penlore"`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace penlore {

inline constexpr std::string_view kHookSourceTag = "penlore";

// The hook command with the data directory inserted. The directory text sits
// in a shell double-quoted value, in a grep pattern and in a python string
// inside a shell double-quoted string, so it is quoted for the shell and
// python layers; characters that grep would read as pattern syntax ('\', '[',
// '*') or that break the line-wise match (control characters) are refused
// with an error naming the character. An ordinary path is inserted as is.
Result<std::string> build_post_tool_hook_command(std::string_view sync_dir);

// Removes from the PostToolUse array every object whose `_source` is exactly
// the string "penlore"; everything else keeps its place.
void remove_tagged_hooks(nlohmann::json& post_tool_use);

// Replaces the system's hook entry in `settings_json` with a new one at the
// end of hooks.PostToolUse. A missing file becomes a new object (its folder
// must exist). "Failed to read settings.json" / "Failed to parse
// settings.json" report a file that cannot be used; it is then left as it is.
Status install_claude_post_tool_hook(const std::filesystem::path& settings_json,
                                     std::string_view sync_dir);

}  // namespace penlore
