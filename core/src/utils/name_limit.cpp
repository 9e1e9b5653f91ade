/*
 * Asks the file system for its name limit, and cuts or checks names by bytes.
 */
#include "utils/name_limit.h"

#include <unistd.h>

#include "utils/unicode.h"

namespace penlore {

size_t name_limit(const std::filesystem::path& folder) {
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    const long limit = ::pathconf(at.c_str(), _PC_NAME_MAX);
    if (limit > 0) return static_cast<size_t>(limit);
    // The root is its own parent, so without this the climb would not end.
    if (at == at.parent_path()) break;
  }
  return kCommonNameLimit;
}

std::string_view cut_name(std::string_view name, size_t bytes) {
  if (name.size() <= bytes) return name;
  if (!is_valid_utf8(name)) return name.substr(0, bytes);
  // Back to the first byte of the character that would be cut.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  // "aé" is 3 bytes; cut to 2, name[2] is a continuation byte, so `end` steps back to 1 and "a"
  // remains.
  return name.substr(0, end);
}

bool fits_name_limit(std::string_view rel, size_t limit) {
  while (!rel.empty()) {
    const size_t slash = rel.find('/');
    if (rel.substr(0, slash).size() > limit) return false;
    if (slash == std::string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace penlore
