/*
 * Each command hands its arguments to an apply_ function that changes the files under the data
 * directory, then passes the outcome through finish, which starts the follow-up and turns the
 * outcome into the answer. The commands differ only in the apply_ function they call and in the
 * values they fill in, such as the current time or a default for an absent flag. The table at the
 * end binds them, and the paste command from notes_attachments.h, to the names callers use.
 */
#include "commands/notes/notes_mutations.h"

#include "commands/ai/config_mirror.h"
#include "commands/command_rows.h"
#include "commands/files/after_write.h"
#include "commands/notes/notes_attachments.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

// The change's follow-up (index, events, the background commit), then its
// answer.
Result<NoteResult> finish(const fs::path& root, Result<NoteChange> applied) {
  // Without a NoteChange there is no follow-up to run, so the error goes straight back.
  if (!applied) return applied.err();
  NoteChange& change = applied.value();
  // This comes before the failure check because a change can carry both a failure and a follow-up;
  // returning first would drop the follow-up.
  after_write(root, std::move(change.follow_up));
  if (change.failure) return make_error(*change.failure);
  return std::move(change.result);
}

}  // namespace

Result<NoteResult> create_note(const fs::path& root, const std::string& content) {
  return finish(root, apply_create_note(root, content));
}

Result<NoteResult> create_manual(const fs::path& root, const std::string& title,
                                 const std::string& content, bool append) {
  return finish(root, apply_create_manual(root, title, content, append));
}

Result<NoteResult> update_note(const fs::path& root, const std::string& file_path,
                               const std::string& content) {
  return finish(root, apply_update_note(root, file_path, content, now()));
}

Result<NoteResult> restore_note(const fs::path& root, const std::string& file_path,
                                const std::string& content, const std::optional<bool>& as_new) {
  // An absent as_new counts as false.
  return finish(root, apply_restore_note(root, file_path, content, as_new.value_or(false), now()));
}

Result<NoteResult> delete_note(const fs::path& root, const std::string& file_path) {
  return finish(root, apply_delete_note(root, file_path));
}

Result<NoteResult> delete_clip(const fs::path& root, const std::string& file_path) {
  return finish(root, apply_delete_clip(root, file_path));
}

Result<NoteResult> delete_clips(const fs::path& root, const std::vector<std::string>& file_paths) {
  // The whole list goes through one apply call, so there is one follow-up for all the clips
  // instead of one for each.
  return finish(root, apply_delete_clips(root, file_paths));
}

Result<NoteResult> delete_plan(const fs::path& root, const std::string& file_path,
                               const std::optional<bool>& delete_source) {
  return finish(root, apply_delete_plan(root, file_path, delete_source.value_or(false), assistant_home_from_env()));
}

void register_note_commands(CommandTable& table) {
  // The entries after injected_data_dir() stand in the order of the function's parameters, and
  // their strings are the argument names callers send. An opt entry pairs with a std::optional
  // parameter, so the command function itself decides what absence means.
  table.add({
      quick_command("create_note", create_note, injected_data_dir(), arg<std::string>("content")),
      quick_command("create_manual", create_manual, injected_data_dir(), arg<std::string>("title"),
                    arg<std::string>("content"), arg<bool>("append")),
      quick_command("update_note", update_note, injected_data_dir(), arg<std::string>("filePath"),
                    arg<std::string>("content")),
      quick_command("restore_note", restore_note, injected_data_dir(), arg<std::string>("filePath"),
                    arg<std::string>("content"), opt<bool>("asNew")),
      quick_command("delete_note", delete_note, injected_data_dir(), arg<std::string>("filePath")),
      quick_command("delete_clip", delete_clip, injected_data_dir(), arg<std::string>("filePath")),
      quick_command("delete_clips", delete_clips, injected_data_dir(),
                    arg<std::vector<std::string>>("filePaths")),
      quick_command("delete_plan", delete_plan, injected_data_dir(), arg<std::string>("filePath"),
                    opt<bool>("deleteSource")),
      quick_command("save_pasted_attachment", save_pasted_attachment, injected_data_dir(),
                    arg<std::string>("base64Data"), arg<std::string>("mimeType"),
                    opt<std::string>("fileName")),
  });
}

}  // namespace penlore
