// The user's home folder: $HOME when it is set and absolute, otherwise the
// password database entry of the current user. Tests point HOME at a
// temporary folder and everything the system touches follows it.
#pragma once

#include <filesystem>

#include "utils/result.h"

namespace penlore {

// Fails with "Cannot find home directory" when neither source gives one.
Result<std::filesystem::path> home_dir();

}  // namespace penlore
