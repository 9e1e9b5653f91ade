// File names taken from the page for files the user pastes or saves: the
// split into stem and extension, and the sanitised stem. Shared by the
// pasted attachments and the saved image copies. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penlore {

struct FileNameParts {
  std::string stem;
  // None when the name has no "." after its first character; "" when it
  // ends in ".".
  std::optional<std::string> extension;
};

// Splits the last component ("/" and "\" both separate) at its last "."
// unless that "." is the component's first character:
//   c.tar.gz -> c.tar + gz; photo. -> photo + ""; .env -> .env + none;
//   a/b/shot.png -> shot + png; "" -> "" + none.
FileNameParts split_file_name(std::string_view name);

// Alphabetic and numeric characters of any script and "-", "." and "_" stay;
// every other character becomes "_"; then "_" is trimmed from both ends. The
// result may be empty. "Screen Shot (2)" -> "Screen_Shot__2".
std::string sanitize_file_name(std::string_view name);

// Whether `extension` (any case, without the ".") names a picture format
// that the pages show: png, jpg, jpeg, gif, webp, bmp, svg, ico, avif.
bool is_image_extension(std::string_view extension);

}  // namespace penlore
