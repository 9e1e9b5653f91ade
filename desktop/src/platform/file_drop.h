// Files dropped on a window from another program: the drop's URI list as the
// page receives it, and the three window events that carry a file drag.
//
// The shell (platform/linux/file_drop_target) sends the events to the window
// under the pointer only: `kFileDragEnterEvent` and `kFileDragLeaveEvent`
// with a null payload, `kFileDropEvent` with `DroppedFiles`.
#pragma once

#include <string>
#include <vector>

#include "utils/json_fwd.h"

namespace penlore {

inline constexpr const char* kFileDragEnterEvent = "window-file-drag-enter";
inline constexpr const char* kFileDragLeaveEvent = "window-file-drag-leave";
inline constexpr const char* kFileDropEvent = "window-file-drop";

struct DroppedFiles {
  // Local paths, in the order of the list.
  std::vector<std::string> paths;
  // One text per entry that is not a usable local path. A path whose bytes
  // are not UTF-8 is never altered into another path: it is reported here.
  std::vector<std::string> errors;
};
void to_json(Json& j, const DroppedFiles& files);

// The entries of a "text/uri-list" (comment and blank lines already removed).
DroppedFiles dropped_files_from_uris(const std::vector<std::string>& uris);

}  // namespace penlore
