// Absolute URLs, read by the parsing rules of the WHATWG URL Standard as far
// as they decide whether a text is a valid absolute URL and what its scheme,
// host, port and path are. Query and fragment are accepted but not kept, and
// nothing is serialised back: callers keep the text they were given.
//
// The failures, and their texts:
//   "relative URL without a base"         no scheme
//   "empty host"                          a special scheme (http, https, ws,
//                                         wss, ftp) with no host, or "@" or
//                                         ":" with nothing after or before
//   "invalid port number"                 a port that is not digits or > 65535
//   "invalid IPv4 address"                a host ending in a number that is
//                                         not an IPv4 address
//   "invalid IPv6 address"                a bracketed host that is not IPv6
//   "invalid domain character"            a forbidden character in a host
//   "invalid international domain name"   IDNA (UTS #46, through ICU) refused
//                                         the host
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace penlore {

struct Url {
  // Lower case, without the ':'.
  std::string scheme;
  // Whether the URL has an authority ("//" after a non-special scheme; always
  // for special schemes).
  bool has_host = false;
  // The host as parsed: a domain in ASCII lower case, an IPv4 address in
  // dotted decimal, an IPv6 address in its brackets as written, or an opaque
  // host as written. Empty for "file:" URLs on this machine ("localhost"
  // included).
  std::string host;
  // None when absent or the scheme's default port.
  std::optional<std::uint16_t> port;
  // The path's segments as written (not percent-decoded), "." and ".."
  // resolved; an opaque path ("mailto:x") is its one element.
  std::vector<std::string> path;
  bool opaque_path = false;
};

// `text` with each "%" and two hex digits replaced by the byte they name;
// an escape that is not two hex digits stays as written.
std::string percent_decode(std::string_view text);

// Parses `text` as an absolute URL.
Result<Url> parse_url(std::string_view text);

// The local path a "file:" URL names: the path's segments percent-decoded
// and joined under "/". Fails with the parser's text, or when the URL is not
// a "file:" URL, names another host, or a segment decodes to a '/' or a NUL.
Result<std::filesystem::path> file_url_to_path(std::string_view text);

}  // namespace penlore
