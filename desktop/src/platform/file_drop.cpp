/*
 * Sorts each dropped URI into a usable path or an error text, so one bad entry does not stop the
 * rest.
 */
#include "platform/file_drop.h"

#include "lib/json.h"
#include "utils/unicode.h"
#include "utils/url.h"

namespace penlore {

PENLORE_JSON_RECORD(DroppedFiles, paths, errors)

DroppedFiles dropped_files_from_uris(const std::vector<std::string>& uris) {
  DroppedFiles files;
  for (const auto& uri : uris) {
    auto path = file_url_to_path(uri);
    if (!path) {
      files.errors.push_back("Not a local file: " + lossy_utf8(uri) + " (" + path.error() + ")");
      continue;
    }
    std::string bytes = path->native();
    // Checked before the path can reach JSON, whose strings must be UTF-8; only the error text
    // gets the lossy form.
    if (!is_valid_utf8(bytes)) {
      files.errors.push_back("File name is not valid UTF-8: " + lossy_utf8(bytes));
      continue;
    }
    files.paths.push_back(std::move(bytes));
  }
  return files;
}

}  // namespace penlore
