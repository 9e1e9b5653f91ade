// The window's unsaved edits, kept on this machine so that no typed word is
// lost when the program ends without waiting for the user: a session end
// (logout), a crash, a killed process. The main page hands over the whole set
// of its unsaved edits whenever it changes (an empty set removes the file);
// the next start reads what the last run left and offers it back.
//
// The file is `.metadata/unsaved_edits.json` in the data directory, which
// git never sees, written atomically and readable by the owner only: it
// holds the user's text. Commands run on the thread that delivered them; the
// page sends them one after the other.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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
  std::string content;
  std::string start_content;
};
void to_json(Json& j, const KeptEdit& edit);

std::filesystem::path unsaved_edits_path(const std::filesystem::path& root);

// Replaces the kept edits of the data directory `root` with `edits`; none
// removes the file.
Status keep_unsaved_edits(const std::filesystem::path& root, const std::vector<UnsavedEdit>& edits);

// The edits kept last, in the order given; none when there is no file. A
// file that cannot be read as kept edits fails with the reason (and is left
// as it is).
Result<std::vector<KeptEdit>> kept_unsaved_edits(const std::filesystem::path& root);

}  // namespace penlore
