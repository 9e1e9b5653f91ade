// Whole-file reading and writing.
//
// Files are read whole and must be UTF-8; files are written whole and in
// place (create, or truncate and overwrite), as the bytes given. Errors carry
// the operating system's own text (strerror), with no context added.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

inline constexpr const char* kInvalidUtf8Message = "stream did not contain valid UTF-8";

// Reads the whole file; bytes that are not well-formed UTF-8 fail with
// "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Reads the whole file as raw bytes.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Writes `content` as the file's whole new content. A new file gets `mode`
// (before the umask); with `force_mode` an existing file is set to `mode` too.
Status write_whole_file(const std::filesystem::path& path, std::string_view content,
                        mode_t mode = 0666, bool force_mode = false);

// The text of an errno value, as the operating system words it.
std::string os_error_text(int error_number);

}  // namespace penlore
