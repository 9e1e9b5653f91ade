// Writing a new file under a free name. A file that already exists is never
// replaced: when `name` is taken, "stem-1.ext", "stem-2.ext", ... up to 999
// are tried in order. Each candidate is created exclusively (O_EXCL), so two
// writers that race for one name still get distinct files.
#pragma once

#include <filesystem>
#include <string_view>

#include "utils/result.h"
#include "utils/unique_fd.h"

namespace penlore {

// Creates the file `path` with `content` unless anything (a link included)
// is already there: true when written, false when taken, the OS error text
// otherwise. A failed write removes the file again.
Result<bool> create_new_file(const std::filesystem::path& path, std::string_view content);

// Writes `content` into the file just created as `name` in the folder open
// at `dir` (AT_FDCWD: `name` is a path), through `fd`, which is closed
// here: a file that cannot be written whole is removed, never left behind
// half made. The OS error text on failure, a failed close included.
Status fill_new_file(int dir, const char* name, UniqueFd fd, std::string_view content);

// Which candidates `write_new_file` tries first.
enum class NameChoice {
  name_first,     // the name itself, then "stem-1.ext", ...
  numbered_only,  // "stem-1.ext", ... (a copy beside the name, never the name)
};

// Creates `dir` (with missing parents) and writes `content` to the first free
// candidate; returns the file name used. Fails with the OS error text, or
// "No free file name for {name}" when all 1000 names are taken.
Result<std::string> write_new_file(const std::filesystem::path& dir, std::string_view name,
                                   std::string_view content,
                                   NameChoice choice = NameChoice::name_first);

}  // namespace penlore
