// The window's unsaved edits, kept on this machine so that no typed word is
// lost when the program ends without waiting for the user: a session end
// (logout), a crash, a killed process. The main page hands over the whole set
// of its unsaved edits whenever it changes (an empty set removes the file);
// the next start reads what the last run left and offers it back.
//
// The store is `.metadata/unsaved_edits.json` in the data directory, which
// git never sees, written atomically and readable by the owner only: it
// holds the user's text. Beside it, the folder `.metadata/unsaved_edits/`
// holds the text of each edit too large for the page, one file each, named
// by the record that keeps the edit, until the user saves it as a note or
// drops it.
//
// This module is the store's only reader and writer, and it loses nothing it
// cannot read: the store is read edit by edit, and what cannot be read (a
// whole file that holds no kept edits, or single edits in it) is set aside
// in a file under a free name beside it, never deleted, the readable edits
// offered all the same; a link at the name is replaced by a file of the
// store's own, the file it led to left as it is. Each is said in a notice
// for the user (and the log).
//
// Commands run on the thread that delivered them; the page sends them one
// after the other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/notes/note_changes.h"
#include "lib/argument_decoding.h"
#include "lib/json.h"
#include "utils/result.h"

namespace penlore {

// One editor's unsaved text, as the page sends it.
struct UnsavedEdit {
  // Repository-relative, or absolute for a file outside the repository.
  std::string file_path;
  // The text in the editor.
  std::string content;
  // The text the edit started from: a later save compares the file with it.
  std::string start_content;
  // The name of the file in the store's folder that holds this edit's text
  // in place of `content` (an edit too large for the page); none when the
  // text is in the record.
  std::optional<std::string> set_aside;
};

template <>
struct ValueReader<UnsavedEdit> {
  static Result<UnsavedEdit> read(const Json& value);
};
template <>
struct ValueReader<std::vector<UnsavedEdit>> {
  static Result<std::vector<UnsavedEdit>> read(const Json& value);
};

// One kept edit as the page reads it back.
struct KeptEdit {
  std::string file_path;
  // Where the file lies on this device (a repository path joined to the data directory).
  std::string absolute_path;
  // Both empty for an edit set aside.
  std::string content;
  std::string start_content;
  // An edit too large for the page: the name of the file beside the store
  // that holds its text, and that file's path in the data directory.
  std::optional<std::string> set_aside;
  std::optional<std::string> set_aside_path;
  // The size of the edit's text in bytes.
  std::uint64_t size = 0;
  // The file at `absolute_path` holds this very text now: it was saved after all.
  bool saved = false;
  // Saved as a new note, the edit goes beside its file (else in Docs: see
  // `new_note_place`).
  bool new_note_beside = false;
};
void to_json(Json& j, const KeptEdit& edit);

// What was wrong with the store or an edit in it, and what was done about
// it, for the page to say. Files are named from the data directory; a link's
// target as it reads.
struct KeptEditsNotice {
  // "link_replaced": a link stood at the store's name (`file`) and led to
  //   `target`; the store is a file of its own there now, `target` left as it is.
  // "link_removed": the link at `file` led to `target`, which cannot be read
  //   as a store (`reason`); the link was removed, `target` left as it is.
  // "moved_aside": the store `file` cannot be read (`reason`); it was moved
  //   to `aside`. `texts` names the folder of the texts set aside beside it
  //   when it holds some.
  // "edits_set_aside": `set_aside` edits of the store `file` cannot be read
  //   (`detail`) and were written, as they were, to `aside`; `kept` edits
  //   were read and are offered.
  // "text_unreadable": the text of the edit of `edit` kept in `file` cannot
  //   be read (`detail`); the edit is dropped from the store.
  std::string kind;
  std::string file;
  std::string target;
  std::string aside;
  // Why a store cannot be read: "unreadable" (the system's words in
  // `detail`), "too_large" (`detail` says how large), "empty", "cut_short"
  // (its text ends before its last value does), "not_json", "no_edit_list"
  // (JSON without the list of edits).
  std::string reason;
  std::string detail;
  std::uint32_t kept = 0;
  std::uint32_t set_aside = 0;
  std::string texts;
  std::string edit;
};
void to_json(Json& j, const KeptEditsNotice& notice);

struct KeptEdits {
  std::vector<KeptEdit> edits;
  std::vector<KeptEditsNotice> notices;
};
void to_json(Json& j, const KeptEdits& kept);

std::filesystem::path unsaved_edits_path(const std::filesystem::path& root);
// The folder of the edits set aside.
std::filesystem::path set_aside_edits_folder(const std::filesystem::path& root);

// Replaces the kept edits of the data directory `root` with `edits` (none
// removes the file). Whatever stands at the store's name is replaced, never
// followed; the answer holds the notice when that was a link. Fails with the
// system's words (a full disk: "No space left on device").
Result<std::vector<KeptEditsNotice>> keep_unsaved_edits(const std::filesystem::path& root,
                                                        const std::vector<UnsavedEdit>& edits);

// The edits kept last, in the order given; none when there is no store.
// An edit whose text is larger than `largest` bytes comes back set aside:
// its text is written to a file of its own beside the store (the store then
// names it) and not sent. A damaged store, edits that cannot be read and a
// link at its name are dealt with as the header says; what was done comes
// back in `notices`. Fails only when what cannot be read cannot be set aside
// (the store is then left as it is).
Result<KeptEdits> kept_unsaved_edits(const std::filesystem::path& root, std::uint64_t largest);

// Opens the set-aside edit `name` with the program the desktop opens such
// files with.
Status open_set_aside_edit(const std::filesystem::path& root, const std::string& name);

// Writes the set-aside edit `name`, an edit of `file_path`, as a new note
// (at its `new_note_place`), through the ordinary write of a note, and
// removes its file.
Result<NoteResult> save_set_aside_edit(const std::filesystem::path& root, const std::string& name,
                                       const std::string& file_path);

// Removes the set-aside edit `name` (the user dropped it, or its note holds
// its text).
Status drop_set_aside_edit(const std::filesystem::path& root, const std::string& name);

}  // namespace penlore
