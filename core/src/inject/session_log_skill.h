// The session-log skill `SKILL.md`, written for both Claude Code and Cursor
// into their `skills/penlore-session-log` folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

// Every skill folder holds its text in this file.
inline constexpr std::string_view kSkillFileName = "SKILL.md";

// The skill text with `sync_dir` inserted, ending with one line break.
std::string build_session_log_skill(std::string_view sync_dir, bool chinese);

// Creates `skill_dir` (with its ancestors) and writes SKILL.md in it whole.
Status write_session_log_skill(const std::filesystem::path& skill_dir, std::string_view sync_dir,
                               bool chinese);

}  // namespace penlore
