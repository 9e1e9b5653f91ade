// The user's home folder: $HOME when it is set and absolute, otherwise the
// password database entry of the current user. Tests point HOME at a
// temporary folder and everything the system touches follows it.
#pragma once

#include <filesystem>
#include <string>

#include "utils/result.h"

namespace penlore {

// Fails with "Cannot find home directory" when neither source gives one.
Result<std::filesystem::path> home_dir();

// `home_dir` for the commands that write into the assistants' folders or
// read the user's SSH keys: they fail with "HOME not set" instead, before
// touching any file (never a folder relative to the working directory).
Result<std::filesystem::path> required_home_dir();

// `path` as the user names it in a shell and reads it in a sentence: below
// the home folder it begins "~/" (the data folder is "~/.penlore", where
// its full path fills a line of a narrow notice before the words that
// matter); any other path, and the home folder itself, whole.
std::string home_relative_text(const std::filesystem::path& path);

}  // namespace penlore
