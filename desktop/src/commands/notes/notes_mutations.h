// The commands that create, change and delete single notes, clips and plans.
//
// Each changes its files at once on the calling thread (note_changes.h),
// keeps the search index current for the paths it touched, hands one commit
// message to the background commit and sync (`git-sync-start`, then
// `git-sync-end` from the sync thread) and answers without waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/notes/note_changes.h"

namespace penlore {

Result<NoteResult> create_note(const std::filesystem::path& root, const std::string& content);
Result<NoteResult> create_manual(const std::filesystem::path& root, const std::string& title,
                                 const std::string& content, bool append);
Result<NoteResult> update_note(const std::filesystem::path& root, const std::string& file_path,
                               const std::string& content);
Result<NoteResult> restore_note(const std::filesystem::path& root, const std::string& file_path,
                                const std::string& content, const std::optional<bool>& as_new);
Result<NoteResult> delete_note(const std::filesystem::path& root, const std::string& file_path);
Result<NoteResult> delete_clip(const std::filesystem::path& root, const std::string& file_path);
Result<NoteResult> delete_clips(const std::filesystem::path& root,
                                const std::vector<std::string>& file_paths);
// The assistant's own copy is looked for under $HOME; unset skips it.
Result<NoteResult> delete_plan(const std::filesystem::path& root, const std::string& file_path,
                               const std::optional<bool>& delete_source);

}  // namespace penlore
