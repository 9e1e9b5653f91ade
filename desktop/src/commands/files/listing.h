// Folder listings: every listed file of a repository folder (`list_files`)
// or one page of it (`list_files_page`), each file described by a
// `NoteEntry`.
//
// A page comes from the search index when it can (only the page's own files
// are read) and from the file system otherwise; both listings read at most
// the first 64 KiB of a file. Nothing here fails: a folder that is missing,
// unreadable or not inside the data directory lists nothing. Calls may run
// side by side on any thread; each index attempt uses its own connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/files/repo_files.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct NoteEntry {
  std::string name;
  std::string path;         // relative to the data directory
  std::string source_type;  // from the path's first characters
  std::string modified;     // activity time text
  uint64_t size = 0;
  std::string preview;      // up to three body lines, at most 200 characters
  int64_t modified_ts = 0;  // activity time, milliseconds since the epoch
  // The optional fields are left out of the JSON object when absent.
  std::optional<std::string> preview_image;  // a screenshot clip's image
  // What tells one file at `preview_image` from the next (a pull may put
  // another picture under the name): its modification time and size.
  std::optional<std::string> preview_image_version;
  std::optional<std::string> title;
  std::optional<std::string> model;
  std::optional<std::string> messages;
};
// Keys in field order; the instant's key is "modifiedTs".
void to_json(Json& j, const NoteEntry& r);

struct NotePage {
  std::vector<NoteEntry> entries;  // newest first
  uint64_t total = 0;              // the whole listing the page was cut from
  uint64_t offset = 0;             // the offset used, at most `total`
  uint64_t limit = 0;              // the page size used
  bool has_more = false;           // offset + limit < total
};
void to_json(Json& j, const NotePage& r);

// Which clips a page of the clips folder keeps: screenshot clips (front
// matter "source: clipboard-image") or the others.
enum class ClipKind { text, image };

// "text" and "image", compared exactly; anything else selects no kind.
std::optional<ClipKind> parse_clip_kind(const std::optional<std::string>& value);

inline constexpr uint64_t kDefaultPageSize = 10;
inline constexpr uint64_t kMaxPageSize = 100;
// File-system listings of "imports" keep its most recently modified files.
inline constexpr size_t kImportsListingCap = 1000;

// The page size used for a requested one: absent 10, 0 gives 1, at most 100.
uint64_t settle_page_size(std::optional<uint64_t> limit);

// The command bodies.
std::vector<NoteEntry> list_files(const std::filesystem::path& root, const std::string& folder);
Result<NotePage> list_files_page(const std::filesystem::path& root, const std::string& folder,
                                 std::optional<uint64_t> offset, std::optional<uint64_t> limit,
                                 std::optional<std::string> clip_kind);

// The listed files of `folder` below `root` in walk order: regular Markdown
// files, and ".json" and ".mdc" files under "cursor-config". "imports" keeps
// its 1000 most recently modified files. Nothing for a folder that does not
// exist or would leave `root`.
std::vector<FileElement> collect_folder_files(const std::filesystem::path& root,
                                              std::string_view folder);

// A page built from the file system: every listed file is read once (with
// a clip kind, only the clips of that kind are kept), sorted newest first
// and cut.
NotePage list_folder_from_disk(const std::filesystem::path& root, std::string_view folder,
                               uint64_t offset, uint64_t limit, std::optional<ClipKind> kind);

// The entry of one listed file, from its head (`read_file_head`).
NoteEntry read_file_entry(const std::filesystem::path& root, const FileElement& element);
NoteEntry read_file_entry(const std::filesystem::path& root, const FileElement& element,
                          std::string_view head);

// Up to three body lines that are neither blank nor headings, joined with
// line feeds and cut to 200 characters.
std::string note_preview(std::string_view body);

}  // namespace penlore
