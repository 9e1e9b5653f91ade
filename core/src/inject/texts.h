// Fixed texts of the assistant integration files: the CLAUDE.md block, the
// post-edit hook command, the session-log and "save" skills and the Cursor
// rule, each in an English and a Chinese form where the assistants read it.
//
// `kSyncDirPlaceholder` marks where the data directory text goes; everything
// else is literal. The texts end without a line break; the writers add what
// each file needs.
#pragma once

#include <string>
#include <string_view>

namespace penlore::inject_texts {

inline constexpr std::string_view kSyncDirPlaceholder = "[[SYNC_DIR]]";

extern const std::string_view kClaudeMdBlockEn;
extern const std::string_view kClaudeMdBlockZh;

// One shell command line (several lines, since it embeds a python3 program).
// The placeholder appears twice: once as a shell double-quoted value and once
// inside a python single-quoted string within a shell double-quoted string.
extern const std::string_view kPostToolHookCommand;

extern const std::string_view kSessionLogSkillEn;
extern const std::string_view kSessionLogSkillZh;

extern const std::string_view kCursorRuleHeaderEn;
extern const std::string_view kCursorRuleHeaderZh;
extern const std::string_view kCursorRuleBodyEn;
extern const std::string_view kCursorRuleBodyZh;

// The "save" skill's SKILL.md; it names no data directory.
extern const std::string_view kSaveSkill;

// `text` with every placeholder replaced by `sync_dir`.
std::string fill_sync_dir(std::string_view text, std::string_view sync_dir);

}  // namespace penlore::inject_texts
