/*
 * Reduces the host name to a short plain word and appends it to commit messages as a trailer.
 */
#include "sync/machine_name.h"

#include <unistd.h>

#include <array>
#include <climits>

#include "utils/unicode.h"

namespace penlore {

std::string sanitized_machine_name(std::string_view text) {
  text = trim(text);
  // Cut before cleaning, which drops dots: "my-pc.local" gives "my-pc", not "my-pclocal".
  text = text.substr(0, text.find('.'));
  std::string cleaned;
  for (char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (keep) cleaned += c;
  }
  return cleaned.substr(0, 32);
}

std::string short_host_name() {
  // One byte is held back and stays zero, so a truncated name still ends.
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  std::string host;
  if (::gethostname(buffer.data(), buffer.size() - 1) == 0) host = buffer.data();
  std::string cleaned = sanitized_machine_name(host);
  return cleaned.empty() ? "host" : cleaned;
}

std::string with_machine_trailer(std::string_view message) {
  std::string text(message);
  // "Fix" and "Fix\n" both end up with exactly one blank line before the trailer.
  if (!text.ends_with('\n')) text += '\n';
  text += '\n';
  text += kMachineTrailer;
  text += ": ";
  text += short_host_name();
  text += "\n";
  return text;
}

}  // namespace penlore
