// The fields of a document row that come from its file: the title, the
// creation and file times, and the source type by folder (from the layout,
// data_layout.h, which also says which files are Markdown documents). (Its
// id and content hash are the `sha256_hex` of its path and of its text.)
#pragma once

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/files/data_layout.h"
#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// What a file's metadata says of its content without reading it, as git's
// index keeps it: rewriting the file changes one of these, its change time
// at least, which no program can set back.
struct FileIdentity {
  int64_t mtime_ns = 0;  // since the epoch
  int64_t ctime_ns = 0;
  int64_t size = 0;
  int64_t inode = 0;   // the bits of the unsigned value
  int64_t device = 0;  // likewise
  bool operator==(const FileIdentity&) const = default;
};

struct FileStamp {
  std::chrono::system_clock::time_point mtime;
  int64_t mtime_ms = 0;  // 0 before the epoch
  uint64_t size = 0;
  // None when the metadata could not be read.
  std::optional<FileIdentity> identity;
};

// The text the index keeps of a file's bytes: the bytes themselves when
// they are UTF-8. Other bytes (a binary file, a text in another encoding)
// give the empty text, so that the document is titled and found by its file
// name and none of those bytes reaches a title or snippet; a warning names
// `rel_path`, once per file until its bytes change. One such file never
// keeps the rest of the index from being written. Any thread.
std::string_view indexed_text(std::string_view rel_path, std::string_view bytes);

// The front matter key that marks a conflict copy a sync saved beside a
// file; its value is the path of that file.
inline constexpr std::string_view kConflictCopyOfKey = "conflict_copy_of";

// A document's title, wherever it is shown (search, lists, favorites, the
// quick search): a conflict copy's front matter title ("<title> (conflict
// copy, <host>, <time>)"), so that it is never taken for the file it copies;
// else the first line that begins with "# " (repeated "# " removed); else,
// for a file named by its date (a scratch note, a clip), its first line of
// text after the front matter (not blank, not beginning with '#' or "![",
// at most 100 characters, a longer one cut with "…"); else the file name
// without extension.
std::string derive_title(const std::filesystem::path& path, std::string_view text);
// The front matter's creation value, else the first ten characters of the
// file name without extension.
std::string derive_created_at(const std::filesystem::path& path, std::string_view text);
// The front matter's `source` value (a clip's kind: "clipboard-image" marks
// a screenshot); none without one.
std::optional<std::string> document_source(std::string_view text);
// Modification time and size; the epoch and 0 when they cannot be read.
FileStamp file_stamp(const std::filesystem::path& path);
// The same, of metadata already read.
FileStamp file_stamp(const struct stat& st);

std::optional<std::string_view> source_type_for_path(std::string_view rel_path);
std::optional<std::string_view> source_type_for_folder(std::string_view folder);

// A folder of the data directory whose Markdown files the full reindex takes
// (recursively), with the source type of their documents.
struct IndexedFolderType {
  std::string_view folder;
  std::string_view source_type;
};
// The folders the full reindex walks, in its order (data_layout.h).
inline constexpr auto kIndexedFolderTypes = [] {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const LayoutFolder& f : kDataLayout) n += f.indexed ? 1 : 0;
    return n;
  }();
  std::array<IndexedFolderType, count> out{};
  std::size_t i = 0;
  for (const LayoutFolder& f : kDataLayout) {
    if (f.indexed) out[i++] = IndexedFolderType{f.folder, f.source_type};
  }
  return out;
}();
// The indexed folder that `rel_path` (relative to the data directory, '/'
// separators) is or lies below; none when it is in no indexed folder.
const IndexedFolderType* indexed_folder_of(std::string_view rel_path);

// Paths inside a ".git" or ".metadata" folder are never indexed.
bool is_excluded_path(const std::filesystem::path& path);
// is_excluded_path of a path given as text.
bool is_excluded_text(std::string_view path);
// The path relative to `root` as text with '/' separators; the full path
// itself when it does not lie below `root`.
std::string relative_text(std::string_view root_text, std::string_view full_text);

// The rows of a folder: paths beginning with the folder (leading and
// trailing '/' removed) and '/', as the half-open text range
// [lower, upper), compared byte for byte. Wildcard characters in a folder
// name have no special meaning.
struct FolderRange {
  std::string lower;
  std::string upper;
};
FolderRange folder_range(std::string_view folder);
// Binds ?1 and ?2 to the folder's range and, when `type` is given, ?3 to it.
Status bind_folder_filter(SqliteStatement& stmt, const FolderRange& range,
                          std::optional<std::string_view> type);

}  // namespace penlore
