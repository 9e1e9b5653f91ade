// The reader of the data directory's files for code that may run while a
// pull is under way: a local-only file (the drafts, the external files
// index) then has a second name, the link the pull keeps of it
// (kept_local_files.h), and is read all the same. Any other second name is
// refused as data_file_read.h says.
#pragma once

#include <filesystem>

#include "storage/files/data_file_read.h"

namespace penlore {

DataFileReader data_dir_reader(const std::filesystem::path& root);

}  // namespace penlore
