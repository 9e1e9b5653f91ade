// Reading the Markdown files of the data directory for listings, recent
// activity and the review item: a file's head, its modification time and
// size, and its repository path.
//
// Everything here is read-only and never fails: what cannot be read is left
// out or read as empty, as each function says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "utils/datetime.h"

namespace penlore {

// Listings look at no more of a file than this.
inline constexpr std::size_t kFileHeadBytes = 64 * 1024;

// The first 64 KiB of the file of the data directory `root` as UTF-8 text,
// less a character cut at the limit, read through the data directory's
// reader (storage/files/data_file_read.h); "" when the file cannot be opened
// or read, is not the data directory's own (a link out, a device, a second
// name of a file elsewhere), and when it is no UTF-8 text (a binary file,
// another encoding): such a file is listed by its file name, with none of
// its bytes shown as text.
std::string read_file_head(const std::filesystem::path& root, const std::filesystem::path& path);

// One listed file: its full path, modification time and size in bytes.
struct FileElement {
  std::filesystem::path path;
  TimePoint mtime;
  uint64_t size = 0;
};

// The file's metadata (links followed); nothing when it cannot be read.
std::optional<FileElement> stat_file(const std::filesystem::path& path);

// `full` relative to `root` as text ('/' separators, U+FFFD for bytes that
// are not UTF-8); the full path itself when it does not lie below `root`.
std::string repo_relative_text(const std::filesystem::path& root, const std::filesystem::path& full);

}  // namespace penlore
