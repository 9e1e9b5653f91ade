// The assistants' own plan folders under a home folder: Claude Code keeps
// its plans in ~/.claude/plans, Cursor in ~/.cursor/plans. The repository
// mirrors them under plans/claude and plans/cursor.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace penlore {

// The plan folder of the source "claude" or "cursor"; none for other names.
std::optional<std::filesystem::path> plan_source_dir(const std::filesystem::path& home,
                                                     std::string_view source);

// Both plan folders, Claude's first.
std::array<std::filesystem::path, 2> plan_source_dirs(const std::filesystem::path& home);

}  // namespace penlore
