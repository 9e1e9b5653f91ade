/*
 * Turns a missing data directory into an error value that callers pass on, not an exception.
 */
#include "lib/data_dir.h"

#include <system_error>

#include "storage/files/files.h"

namespace penlore {

Status check_initialized(const std::filesystem::path& root) {
  std::error_code ec;
  // A lookup that fails, say for lack of permission, also counts as missing.
  if (!std::filesystem::exists(root, ec)) return make_error(kNotInitialized);
  return ok_status();
}

Result<std::filesystem::path> initialized_data_dir() {
  std::filesystem::path root = sync_dir();
  if (Status ready = check_initialized(root); !ready) return ready.err();
  return root;
}

}  // namespace penlore
