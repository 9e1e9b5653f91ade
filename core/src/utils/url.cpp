/*
 * Splits a URL, following the WHATWG URL Standard, into scheme, host, port and path segments, and
 * turns file URLs into local paths. parse_url cleans the text and reads the scheme, which picks
 * the way on: file URLs go to parse_file_rest, URLs with an authority to parse_authority and then
 * parse_path, the others straight to a path or an opaque text. User info, query and fragment are
 * cut away and not stored. Path segments keep their percent-escapes until file_url_to_path decodes
 * them, after dot segments have been resolved.
 */
#include "utils/url.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <memory>

#include <fmt/format.h>

#include "utils/ascii.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr const char* kNoBase = "relative URL without a base";
constexpr const char* kEmptyHost = "empty host";
constexpr const char* kInvalidPort = "invalid port number";
constexpr const char* kInvalidIpv4 = "invalid IPv4 address";
constexpr const char* kInvalidIpv6 = "invalid IPv6 address";
constexpr const char* kInvalidDomainChar = "invalid domain character";
constexpr const char* kInvalidIdna = "invalid international domain name";

int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The default port of a special scheme; -1 for "file" (no port), -2 for a
// scheme that is not special.
int special_default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  if (scheme == "file") return -1;
  // Being negative, it equals no port, so parse_port keeps every port of a non-special scheme.
  return -2;
}

// Characters that may not stand in an opaque host.
bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// ... nor in a domain.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Gives at least one part, even for empty text, so that back() may be called on the result. Empty
// labels are kept: "a." gives "a" and "".
std::vector<std::string_view> split_host_labels(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, octal with a leading 0, or hex with
// "0x". Values above 2^32 are kept only as "too large".
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // The cap stops a long digit string from wrapping round to a small number. 2^40 lies above the
    // largest limit parse_ipv4 tests, 2^32, so a capped value still fails there.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
  }
  return value;
}

// A host whose last label is a number is read as an IPv4 address.
bool ends_in_a_number(std::string_view host) {
  auto parts = split_host_labels(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Digits alone decide, even where the number is malformed: "09" is no octal number, yet it
  // counts here, so that parse_ipv4 refuses the host instead of it passing as a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_host_labels(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return make_error(kInvalidIpv4);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return make_error(kInvalidIpv4);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return make_error(kInvalidIpv4);
  }
  // The last number fills all bytes the others leave. For "1.258" two numbers give a limit of
  // 2^24; 258 is below it and, with 1 << 24 added, becomes 1.0.1.2.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return make_error(kInvalidIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 255, (address >> 16) & 255, (address >> 8) & 255,
                     address & 255);
}

// The standard's IPv6 parser, reduced to its verdict.
bool is_ipv6(std::string_view input) {
  std::array<unsigned, 8> address{};
  // piece counts the 16-bit pieces read so far; compress is -1 until a "::" is met, which counts
  // as one piece itself.
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  // Past the end it answers -1, which no byte equals, so looking ahead needs no length check.
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return false;
    if (at(p) == ':') {
      // The colon after a piece is consumed below, so a colon here means a "::", which may stand
      // only once.
      if (compress != -1) return false;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return false;
      // These digits were read as hex but open a dotted IPv4 tail, so go back and read them again
      // as decimal.
      p -= length;
      // The tail fills two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return false;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return false;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return false;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return false;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return false;
          ++p;
        }
        address[piece] = address[piece] * 0x100 + static_cast<unsigned>(ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      return numbers_seen == 4 && (compress != -1 || piece == 8);
    }
    if (at(p) == ':') {
      ++p;
      // One colon at the end promises a piece that never comes; "1::" passes, since a second colon
      // follows the first.
      if (at(p) == -1) return false;
    } else if (at(p) != -1) {
      return false;
    }
    address[piece++] = value;
  }
  // Eight pieces are needed unless a "::" stands for the missing ones.
  return compress != -1 || piece == 8;
}

struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 processing as the standard's "domain to ASCII" asks: transitional
// processing off, bidi and joiner rules on, no STD3 rules, no hyphen or DNS
// length checks.
Result<std::string> domain_to_ascii(const std::string& domain) {
  // Opened once, at the first call, and kept for the process. If opening fails, the null stays too
  // and each later call returns the error.
  static const std::unique_ptr<UIDNA, IdnaDeleter> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                        UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                    &status);
    return std::unique_ptr<UIDNA, IdnaDeleter>(U_SUCCESS(status) ? opened : nullptr);
  }();
  if (!idna) return make_error(kInvalidIdna);
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                                            out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      // ICU reports the length it needs, so the second attempt has room for the result and its
      // NUL.
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // Broken name rules show up in info.errors while status still reads as success, so both are
    // checked.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return make_error(kInvalidIdna);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return make_error(kInvalidIdna);
}

// The host parser; `special` selects domain rules over opaque-host rules.
Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2 || !is_ipv6(input.substr(1, input.size() - 2))) {
      return make_error(kInvalidIpv6);
    }
    // The brackets stay, and only letter case is unified: zeros are not shortened, so two
    // spellings of one address can stay different.
    return ascii_lower(input);
  }
  if (!special) {
    for (unsigned char c : input) {
      if (is_forbidden_host_char(c)) return make_error(kInvalidDomainChar);
    }
    return std::string(input);
  }
  // Decoding comes first and the character check last, so an escape cannot hide a forbidden
  // character: "a%2Fb" becomes "a/b" and is refused.
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return ascii;
  if (ascii->empty()) return make_error(kEmptyHost);
  for (unsigned char c : *ascii) {
    if (is_forbidden_domain_char(c)) return make_error(kInvalidDomainChar);
  }
  // Tested on the mapped name, because IDNA turns full-width digits into ASCII ones.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// An empty text and the scheme's default port both give no value: 443 under https is dropped, 8443
// is kept.
Result<std::optional<std::uint16_t>> parse_port(std::string_view text, int default_port) {
  if (text.empty()) return std::optional<std::uint16_t>();
  std::uint32_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return make_error(kInvalidPort);
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return make_error(kInvalidPort);
  }
  if (static_cast<int>(value) == default_port) return std::optional<std::uint16_t>();
  return std::optional<std::uint16_t>(static_cast<std::uint16_t>(value));
}

bool is_separator(char c, bool special) { return c == '/' || (special && c == '\\'); }

// The authority ends at the path, the query or the fragment.
std::size_t authority_end(std::string_view rest, bool special) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (is_separator(rest[i], special) || rest[i] == '?' || rest[i] == '#') return i;
  }
  return rest.size();
}

// Userinfo, host and port of an authority (the text between "//" and the path).
Status parse_authority(std::string_view authority, Url& url, bool special, int default_port) {
  url.has_host = true;
  // The last '@' counts, since user info may hold others. All before it is dropped.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
    if (authority.empty()) return make_error(kEmptyHost);
  }
  bool in_brackets = false;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    char c = authority[i];
    if (c == '[') in_brackets = true;
    if (c == ']') in_brackets = false;
    // Colons inside brackets belong to an IPv6 address; the first one outside starts the port.
    if (c == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  std::string_view host = authority.substr(0, colon);
  if (host.empty() && (special || colon != std::string_view::npos)) return make_error(kEmptyHost);
  auto parsed = parse_host(host, special);
  if (!parsed) return parsed.err();
  url.host = std::move(parsed).value();
  if (colon != std::string_view::npos) {
    auto port = parse_port(authority.substr(colon + 1), default_port);
    if (!port) return port.err();
    url.port = *port;
  }
  return ok_status();
}

bool is_single_dot(std::string_view s) { return s == "." || ascii_lower(s) == "%2e"; }

// Escaped dots count as dots. Left in the path, "%2e%2e" would become ".." only when
// file_url_to_path decodes it, too late to be resolved.
bool is_double_dot(std::string_view s) {
  std::string lower = ascii_lower(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A hierarchical path up to the query or fragment, dot segments resolved.
// `text` begins after the authority (with its leading separator, if any).
std::vector<std::string> parse_path(std::string_view text, bool special) {
  std::size_t end = text.find_first_of("?#");
  text = text.substr(0, end);
  if (!text.empty() && is_separator(text.front(), special)) text.remove_prefix(1);
  std::vector<std::string> path;
  std::size_t start = 0;
  for (;;) {
    std::size_t i = start;
    while (i < text.size() && !is_separator(text[i], special)) ++i;
    std::string_view segment = text.substr(start, i - start);
    bool last = i >= text.size();
    if (is_double_dot(segment)) {
      // At the root, ".." has nothing to remove and is dropped, so a path never climbs above it.
      if (!path.empty()) path.pop_back();
      // A dot segment at the end leaves an empty segment, which stands for the final slash:
      // "/a/b/.." gives "a" and "".
      if (last) path.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) path.emplace_back();
    } else {
      path.emplace_back(segment);
    }
    if (last) break;
    start = i + 1;
  }
  return path;
}

// Leading and trailing C0 controls and spaces go, and tabs and line breaks
// anywhere, as the standard does before parsing.
std::string clean_input(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

bool starts_with_two_separators(std::string_view rest, bool special) {
  return rest.size() >= 2 && is_separator(rest[0], special) && is_separator(rest[1], special);
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_letter(s[0]) && (s[1] == ':' || s[1] == '|');
}

Status parse_file_rest(std::string_view rest, Url& url) {
  url.has_host = true;
  if (starts_with_two_separators(rest, true)) {
    rest.remove_prefix(2);
    std::size_t end = authority_end(rest, true);
    std::string_view host = rest.substr(0, end);
    if (is_windows_drive_letter(host)) {
      // What looks like a host is a drive here, so rest keeps it as the first path segment: "C:/x"
      // gives "C:" and "x".
      url.path = parse_path(rest, true);
      return ok_status();
    }
    if (!host.empty()) {
      auto parsed = parse_host(host, true);
      if (!parsed) return parsed.err();
      // localhost and an empty host mean the same machine; file_url_to_path accepts only the empty
      // form.
      url.host = *parsed == "localhost" ? std::string() : std::move(parsed).value();
    }
    rest.remove_prefix(end);
  }
  url.path = parse_path(rest, true);
  return ok_status();
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it stays as it is. i moves past the digits, and decoded
    // bytes are not decoded again: "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

Result<Url> parse_url(std::string_view text) {
  // rest views into this string, so it has to live until the Url holds its own copies.
  const std::string input = clean_input(text);
  std::string_view rest = input;
  if (rest.empty() || !is_ascii_letter(rest.front())) return make_error(kNoBase);
  std::size_t colon = 0;
  while (colon < rest.size() &&
         (is_ascii_letter(rest[colon]) || is_ascii_digit(rest[colon]) || rest[colon] == '+' || rest[colon] == '-' ||
          rest[colon] == '.')) {
    ++colon;
  }
  if (colon == rest.size() || rest[colon] != ':') return make_error(kNoBase);

  Url url;
  url.scheme = ascii_lower(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  const int default_port = special_default_port(url.scheme);
  const bool special = default_port != -2;

  if (url.scheme == "file") {
    if (Status st = parse_file_rest(rest, url); !st) return st.err();
    return url;
  }
  // Special schemes take any number of slashes or backslashes in front of the authority, even
  // none.
  if (special) {
    while (!rest.empty() && is_separator(rest.front(), true)) rest.remove_prefix(1);
  } else if (starts_with_two_separators(rest, false)) {
    rest.remove_prefix(2);
  } else {
    if (rest.empty() || rest.front() != '/') {
      url.opaque_path = true;
      // Without a leading slash the text is kept as one segment, with no splitting and no dot
      // segments resolved.
      url.path.emplace_back(rest.substr(0, rest.find_first_of("?#")));
    } else {
      url.path = parse_path(rest, false);
    }
    return url;
  }
  std::size_t end = authority_end(rest, special);
  if (Status st = parse_authority(rest.substr(0, end), url, special, default_port); !st) return st.err();
  rest.remove_prefix(end);
  // A special URL gets at least one segment, an empty one if no path is written; a non-special one
  // without a slash gets none here.
  if (special || (!rest.empty() && rest.front() == '/')) url.path = parse_path(rest, special);
  return url;
}

Result<std::filesystem::path> file_url_to_path(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return url.err();
  if (url->scheme != "file") return make_error("not a file URL");
  if (!url->host.empty()) return make_error("file URL names another host");
  std::filesystem::path path("/");
  for (const auto& segment : url->path) {
    std::string decoded = percent_decode(segment);
    // Checked after decoding: a '/' would turn one segment into two, and a NUL would end the path
    // early in system calls.
    if (decoded.find('/') != std::string::npos || decoded.find('\0') != std::string::npos) {
      return make_error("file URL path holds an encoded '/' or NUL");
    }
    path.concat(decoded);
    // Addresses are compared, not texts, because an earlier segment may read the same as the last
    // one.
    if (&segment != &url->path.back()) path.concat("/");
  }
  return path;
}

}  // namespace penlore
