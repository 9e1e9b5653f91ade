/*
 * Builds a reader whose predicate accepts a file only when its path is local-only and
 * `is_kept_link` holds for it.
 */
#include "sync/working_tree/data_dir_reader.h"

#include "storage/files/local_only_paths.h"
#include "sync/working_tree/kept_local_files.h"

namespace penlore {

DataFileReader data_dir_reader(const std::filesystem::path& root) {
  return DataFileReader(root, [root](const std::string& rel_path, const struct stat& info) {
    return is_local_only_path(rel_path) && is_kept_link(root, rel_path, info);
  });
}

}  // namespace penlore
