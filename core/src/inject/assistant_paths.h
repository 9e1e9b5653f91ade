// Where the integration files lie in the user's home folder, for Claude Code
// and Cursor, and the skills folders' layout.
#pragma once

#include <filesystem>
#include <string_view>

namespace penlore {

inline constexpr std::string_view kSessionLogSkillFolder = "penlore-session-log";

struct AssistantPaths {
  std::filesystem::path claude_md;        // .claude/CLAUDE.md
  std::filesystem::path claude_settings;  // .claude/settings.json
  std::filesystem::path claude_json;      // .claude.json
  std::filesystem::path claude_skills;    // .claude/skills
  std::filesystem::path cursor_rule;      // .cursor/rules/penlore.mdc
  std::filesystem::path cursor_skills;    // .cursor/skills
  std::filesystem::path cursor_mcp;       // .cursor/mcp.json
};

// The paths below `home`; touches nothing.
AssistantPaths assistant_paths(const std::filesystem::path& home);

}  // namespace penlore
