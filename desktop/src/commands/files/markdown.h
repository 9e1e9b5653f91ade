// Markdown helpers of the commands. The front-matter readers live in the
// core (storage/files/front_matter.h: `front_matter_value`, `strip_front_matter`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penlore {

// The target of the first image link "![label](target)" in `text`. Only the
// first "![" is tried: when it does not complete to a link, nothing. The
// target may be empty.
std::optional<std::string> markdown_image_target(std::string_view text);

}  // namespace penlore
