// The "save" skill: one fixed SKILL.md that tells an assistant how to save the
// current conversation into the data directory, installed into the skills
// folders of Claude Code and Cursor.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

inline constexpr std::string_view kSaveSkillFolder = "save";

// The whole SKILL.md text, ending with one line break.
std::string build_save_skill();

// Creates `skills_dir`/save (with its ancestors) and writes SKILL.md in it
// whole, replacing an older file. Errors are the operating system's text;
// nothing is written when the folder cannot be made.
Status install_save_skill(const std::filesystem::path& skills_dir);

}  // namespace penlore
