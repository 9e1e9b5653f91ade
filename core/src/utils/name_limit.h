// How long a file name may be on the file system at hand, and names cut to
// fit. Linux's file systems count a name's bytes (255 on most of them,
// fewer on some, such as an encrypted home's), where another machine's may
// count characters: a name written there may not fit here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace penlore {

// The longest name most file systems hold, in bytes.
inline constexpr size_t kCommonNameLimit = 255;

// The longest name, in bytes, that the file system of `folder` holds: the
// nearest folder that exists is asked; 255 when none can tell.
size_t name_limit(const std::filesystem::path& folder);

// The longest start of `name` of at most `bytes` bytes that ends at a
// character's end; a name that is not UTF-8 is cut at a byte.
std::string_view cut_name(std::string_view name, size_t bytes);

// Whether each part of the '/'-separated `rel` is at most `limit` bytes.
bool fits_name_limit(std::string_view rel, size_t limit);

}  // namespace penlore
