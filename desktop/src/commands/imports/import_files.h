// File import: files and folders dropped on the window become Markdown in
// the data directory's `imports` folder. Text files are wrapped in a front
// matter, source code is put in a fenced block, and every other file is
// copied byte for byte with a small companion note ("<copy>.md") beside it.
//
// An import never replaces a file: when its destination is taken, the first
// free name of "name-1.ext", "name-2.ext", ... is used, and the result names
// the file actually written. Files dropped together keep their links: a text
// document's link or image that names another file of the same drop names
// that file's new name once all are written (trip.md showing map.png shows
// imports/YYYYMMDD-map.png). The commit of the whole import runs later on a
// background thread; the search index is left to the file watcher.
//
// Threading: runs on a worker thread; keeps no state between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

enum class ImportCategory { markdown, image, document, code, other };

// "Markdown", "Image", "Document", "Code" or "Other".
const char* import_category_name(ImportCategory category);

// The category of a lower-cased extension ("" for none).
ImportCategory import_category(std::string_view extension);

struct ImportedFile {
  std::string original_name;
  // Repository-relative, "/" separators: the text document, or the copy.
  std::string dest_path;
  std::string category;
  std::uint64_t size = 0;
};
void to_json(Json& j, const ImportedFile& r);

struct ImportResult {
  bool success = true;
  std::vector<ImportedFile> imported;
  // One bare message per failed file, in the order of the files.
  std::vector<std::string> errors;
};
void to_json(Json& j, const ImportResult& r);

// True when the last component of `path` names a folder a walk does not
// enter: a hidden one, or build output and dependency folders.
bool is_skipped_import_entry(const std::filesystem::path& path);

// The whole file as UTF-8, ill-formed bytes replaced by U+FFFD; fails with
// "Failed to read file: " and the operating system's text.
Result<std::string> read_import_text(const std::filesystem::path& path);

// Imports one file into `root`/imports; the error is the bare message.
Result<ImportedFile> import_one_file(const std::filesystem::path& root, const std::filesystem::path& path);

// The commit message of an import: "import: " and the one file's name, or
// "import: N files"; none when nothing was imported.
std::optional<std::string> import_commit_message(const std::vector<ImportedFile>& imported);

// Imports the dropped files and folders into `root` without committing.
ImportResult import_paths(const std::filesystem::path& root, const std::vector<std::string>& paths);

// The command body: imports into the data directory `root` and hands one
// commit for the whole import to a background thread.
Result<ImportResult> import_files(const std::filesystem::path& root,
                                  const std::vector<std::string>& paths);

}  // namespace penlore
