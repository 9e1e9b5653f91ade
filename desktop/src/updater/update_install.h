// Putting a new build of the program in place of the running executable.
//
// The new file is written beside the executable (same folder, so the final
// rename is atomic and never crosses file systems), created exclusively and
// readable only by the user until it is complete. `install` then makes it
// executable, flushes it, keeps the old file as "<name>.previous", renames
// the new file over the executable's path, flushes the folder, and starts the
// new file with "--version"; when that fails the previous file is put back.
// At every moment the path names either the complete old file or the
// complete new one.
//
// One staged file belongs to one thread at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "updater/minisign.h"
#include "utils/result.h"
#include "utils/unique_fd.h"

namespace penlore {

// Refuses an executable that the system's package manager owns (under /usr,
// or not owned by this user), or that is not a regular file.
Status check_replaceable(const std::filesystem::path& executable);

// "<executable>.previous" in the same folder.
std::filesystem::path previous_executable_path(const std::filesystem::path& executable);

class StagedExecutable {
 public:
  // Creates the new file beside `executable` with O_EXCL.
  static Result<StagedExecutable> create(const std::filesystem::path& executable);

  StagedExecutable(StagedExecutable&& other) noexcept;
  StagedExecutable& operator=(StagedExecutable&&) = delete;
  // Removes the new file unless it was installed.
  ~StagedExecutable();

  const std::filesystem::path& path() const { return staged_; }

  // Writes the piece and feeds it to the digest.
  Status append(std::string_view bytes);
  // The BLAKE2b-512 of everything appended; call once, after the last piece.
  Blake2b512Digest digest() { return hash_.finish(); }

  // Puts the file in place as described above; `start_limit` bounds the
  // "--version" run. Call once, after the file has been verified.
  Status install(std::chrono::milliseconds start_limit);

 private:
  StagedExecutable(std::filesystem::path executable, std::filesystem::path staged, UniqueFd fd);

  std::filesystem::path executable_;
  std::filesystem::path staged_;
  UniqueFd fd_;
  Blake2b512 hash_;
  bool installed_ = false;
};

}  // namespace penlore
