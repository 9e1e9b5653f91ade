// The commit's pass over today's bare dates, limited to what changed: a note
// that has not changed since the last commit cannot have gained a bare date
// since that commit's own pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "utils/result.h"

namespace penlore {

// The paths (relative to `repo`, '/' separators) of the files that differ
// from the last commit and exist: changed in the working tree or in git's
// index, or new and not ignored, as git's status finds them with the stat
// data its index keeps.
Result<std::vector<std::string>> changed_since_last_commit(const std::filesystem::path& repo);

// fill_today_timestamps over the files that changed since the last commit;
// over every file when git's status cannot be read.
Result<uint32_t> fill_changed_today_timestamps(const std::filesystem::path& repo);

}  // namespace penlore
