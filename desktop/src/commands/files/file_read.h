// Reading single files for the pages: a document's text, a file's bytes as
// Base64 (pictures in the document reader), and the absolute path of a
// repository file.
//
// `read_file` and `read_file_base64` read a repository-relative path inside
// the data directory (the checked join of contained_path.h: no "..", no link
// that leads out; then its reader, data_file_read.h: no device, no second
// name of a file elsewhere) and an absolute path where it points (the reader shows
// pictures that notes link by absolute path; `read_file_base64` reads only
// pictures that way). Only regular files are read, without waiting on a FIFO
// or device, and never more than a limit. `resolve_sync_path` only answers
// paths that stay inside the data directory, links resolved. Run on the
// user-interface thread; no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/files/data_file_read.h"
#include "utils/result.h"

namespace penlore {

inline constexpr const char* kInvalidPathMessage = "Invalid path";
inline constexpr const char* kNotAnImageMessage = "Only pictures can be read by an absolute path";
// A file that is no UTF-8 text (a binary file, another encoding): its bytes
// are never handed to the reader or the editor, which would save them back
// changed.
inline constexpr const char* kNotATextFileMessage = "Not a text file";
inline constexpr std::uint64_t kReadFileLimit = kDataFileLimit;
inline constexpr std::uint64_t kReadFileBase64Limit = 50ull << 20;

// The file's whole text, at most `kReadFileLimit` bytes; the read's own
// error text (not found, "Not a file", "Not a text file", too large).
Result<std::string> read_file(const std::filesystem::path& root, const std::string& file_path);
// The file's bytes in standard Base64 (RFC 4648), no line breaks; at most
// `kReadFileBase64Limit` bytes.
Result<std::string> read_file_base64(const std::filesystem::path& root,
                                     const std::string& file_path);
// The bytes `read_file_base64` encodes, as they are.
Result<std::string> read_file_bytes(const std::filesystem::path& root, const std::string& file_path);
// The canonical absolute path of `rel_path` (blanks around it and leading
// "/" removed); "Invalid path" for ".." or a path that resolves outside.
Result<std::string> resolve_sync_path(const std::filesystem::path& root,
                                      const std::string& rel_path);

// The canonical path of `rel_path` (blanks around it and leading "/"
// removed) inside the canonical data directory `root`: "Invalid path" for a path
// with ".." (or an empty one, when `refuse_empty`) and for one that resolves
// outside; the OS text when the data directory or the path is missing.
Result<std::filesystem::path> resolve_in_data_dir(const std::filesystem::path& root,
                                                  std::string_view rel_path, bool refuse_empty);

}  // namespace penlore
