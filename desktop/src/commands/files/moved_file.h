// Where a repository file went that is gone from its path (`find_moved_file`):
// another program's `mv` keeps a file's text, and a sync's rename carries it
// over, so the file that now holds the text the file last had, in the same
// top-level folder, is the file moved. Runs on the command's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "utils/result.h"

namespace penlore {

// The repository path of the one file of `file_path`'s top-level folder,
// other than `file_path`, whose whole text is `content`; none while
// `file_path` is still there, or when no file or more than one holds the
// text (copies: which one the note is cannot be told). The index says where
// to look (it may lag behind the files), or, when it cannot be brought up to
// date, the folder's files of the text's size; each file named is read, and
// only the text read counts.
Result<std::optional<std::string>> find_moved_file(const std::filesystem::path& root,
                                                   const std::string& file_path,
                                                   const std::string& content);

}  // namespace penlore
