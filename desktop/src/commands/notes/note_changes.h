// The file side of the note, clip and plan commands: each function changes
// the files of the data directory at `root` and describes what follows (the
// commit message, the paths, the events) in a `NoteChange`, without touching
// the index, git or events. The commands (notes_mutations.h) run these and
// hand the follow-up to `after_write`.
//
// Paths that a command writes or deletes must stay inside `root`: absolute
// paths, empty or ".." components and paths that resolve through a link
// outside it are refused before anything is touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/files/after_write.h"
#include "utils/datetime.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

// The answer of the note mutation commands.
struct NoteResult {
  bool success = true;
  std::string path;
  std::string message;
};
void to_json(Json& j, const NoteResult& r);

struct NoteChange {
  NoteResult result;
  // What follows the change: its paths, commit message and events.
  WriteChange follow_up;
  // Set when the command fails after it already changed files (a later clip
  // of `delete_clips`): the changes above still get their follow-up, then
  // the command answers this text.
  std::optional<std::string> failure;
};

// "note: " and the first 50 characters (Unicode scalar values) of `content`.
std::string note_commit_message(std::string_view content);

// Backslashes become "/", then leading "/" are removed.
std::string normalize_repo_path(std::string_view path);

Result<NoteChange> apply_create_note(const std::filesystem::path& root, std::string_view content);
Result<NoteChange> apply_create_manual(const std::filesystem::path& root, std::string_view title,
                                       std::string_view content, bool append);
Result<NoteChange> apply_update_note(const std::filesystem::path& root, std::string_view file_path,
                                     std::string_view content, TimePoint now);
// Where a new note holding an edit of `file_path` goes: beside the file, in
// its folder, when a note may be written there; in Docs (notes/manual)
// otherwise: a file outside the repository, or a folder the data directory
// refuses (a link leading out of it, the repository's own files). The
// repository path of the folder, and the file's name.
struct NewNotePlace {
  std::string folder;
  std::string name;
  // The folder is the file's own.
  bool beside = false;
};
NewNotePlace new_note_place(const std::filesystem::path& root, std::string_view file_path);

// Writes an edit whose file is gone (a sync or another program removed or
// moved it) into the repository again: at `file_path`, or with `as_new` as a
// new note at its `new_note_place`, under the first free "stem-N" name, so
// that an edit of any file, one the data directory refuses to write
// included, can be kept. Nothing that exists is replaced: a path taken
// meanwhile fails with "File already exists: {path}" (an ordinary save then
// asks before it overwrites).
Result<NoteChange> apply_restore_note(const std::filesystem::path& root, std::string_view file_path,
                                      std::string_view content, bool as_new, TimePoint now);
Result<NoteChange> apply_delete_note(const std::filesystem::path& root, std::string_view file_path);
Result<NoteChange> apply_delete_clip(const std::filesystem::path& root, std::string_view file_path);
Result<NoteChange> apply_delete_clips(const std::filesystem::path& root,
                                      const std::vector<std::string>& file_paths);
// `home` is where the assistants keep their plan folders; none skips the
// removal of the source copy.
Result<NoteChange> apply_delete_plan(const std::filesystem::path& root, std::string_view file_path,
                                     bool delete_source,
                                     const std::optional<std::filesystem::path>& home);

}  // namespace penlore
