// Saving a copy of an image for the user, outside the repository: from a
// repository file, an inline data URL or a web address, into the folder
// "Penlore" of the user's Pictures folder (else Downloads, else the
// application's data folder), under a time-stamped name that never replaces
// an earlier copy. Nothing is committed or indexed.
//
// Threading: runs on a worker thread; keeps no state between calls. Two
// calls that pick the same name at once still get distinct files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/events.h"
#include "utils/datetime.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct SavedImage {
  std::string path;
  std::string message;
};
void to_json(Json& j, const SavedImage& r);

// Which extensions a name given by the page may bring to a copy.
enum class ImageNameRule {
  // Any non-blank extension, as written.
  any_extension,
  // Only a known image extension; any other gives the MIME type's. Used for
  // downloads, whose content nobody has seen, and inline data addresses,
  // whose name the page gives.
  image_extensions_only,
};

// "png", "jpg", "gif", "webp", "bmp" or "svg" for the matching MIME type,
// else "png".
std::string image_extension_for_mime(std::string_view mime_type);

// The MIME type of an extension (ASCII case ignored); "image/png" for any
// other.
std::string mime_for_extension(std::string_view extension);

struct ImageDataUrl {
  std::string mime_type;  // ASCII lower-cased
  std::string payload;    // the Base64 text, not decoded
};

// Splits "data:image/...;base64,PAYLOAD"; fails with "Invalid image data".
Result<ImageDataUrl> parse_image_data_url(std::string_view source);

// "YYYYMMDD-HHMMSS-stem.ext" in local time: the stem sanitised (else
// "penlore-image"), the extension from the name (else from the MIME type).
std::string build_image_file_name(const std::optional<std::string>& name, std::string_view mime_type,
                                  TimePoint now, ImageNameRule rule = ImageNameRule::any_extension);

// The canonical path of an existing regular file inside the data directory `root`;
// "Invalid path" for an empty path, one with "..", or one that resolves
// outside; "File not found" for a folder; the OS text when it does not exist.
Result<std::filesystem::path> resolve_repo_file(const std::filesystem::path& root,
                                                std::string_view rel_path);

// The base folders an image copy may go to, best first: the user's Pictures
// and Downloads folders (as named in the XDG user-dirs file, else ~/Pictures
// and ~/Downloads) when they exist, then the application's data folder.
std::vector<std::filesystem::path> image_base_folders();

// Writes `content` into "Penlore" under the first base folder, as
// `file_name` or the first free "stem-N.ext" (N up to 999); returns the path.
Result<std::filesystem::path> save_image_to_pictures(std::string_view content, const std::string& file_name);

// The command body.
Result<SavedImage> save_image_to_local(const AppHandle& app, const std::filesystem::path& root,
                                       const std::string& source,
                                       const std::optional<std::string>& file_path,
                                       const std::optional<std::string>& file_name);

}  // namespace penlore
