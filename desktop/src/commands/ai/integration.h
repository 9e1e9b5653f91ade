// The assistant integration commands: turn the Claude Code and Cursor
// integrations on and off, refresh their skills, and tell whether each is
// on. Claude Code is on while CLAUDE.md holds the marked block, Cursor while
// its rule file exists.
//
// The writing commands first store their language in `config.toml` (when it
// exists), then write in this order, stopping at the first failure and
// keeping what was written before it. They never touch the post-edit hook or
// the tool-server registrations, which only the setup wizard writes. Quick
// commands on the window's thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

// The data directory as the integration files name it (invalid bytes of the
// path replaced by U+FFFD).
std::string data_dir_text(const std::filesystem::path& root);

// The "save" skill, then the session-log skill, in `skills_dir`. The save
// skill's failure stops before the session-log skill.
Status install_skills(const std::filesystem::path& skills_dir, std::string_view sync_dir_text,
                      bool chinese);

// The block in CLAUDE.md and both skills; "enabled".
Result<std::string> setup_claude_integration(const std::filesystem::path& root,
                                             const std::string& lang);
// The rule file and both skills; "enabled".
Result<std::string> setup_cursor_integration(const std::filesystem::path& root,
                                             const std::string& lang);
// Both skills only; "updated".
Result<std::string> update_claude_skills(const std::filesystem::path& root,
                                         const std::string& lang);
Result<std::string> update_cursor_skills(const std::filesystem::path& root,
                                         const std::string& lang);

// Takes the block out of CLAUDE.md and deletes the file when nothing but
// white space is left; the skills stay. "disabled".
Result<std::string> remove_claude_integration();
// Deletes the rule file, then the SKILL.md of both skills and each skill
// folder that is empty afterwards: a user's own files in a folder named
// "save" survive. Only the rule file's removal can fail. "disabled".
Result<std::string> remove_cursor_integration();

Result<bool> get_claude_integration_status();
// False also when there is no home folder.
bool get_cursor_integration_status();

}  // namespace penlore
