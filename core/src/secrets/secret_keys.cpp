#include "secrets/secret_keys.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "utils/ascii.h"
#include "utils/base64.h"
#include "utils/url.h"

namespace penlore {
namespace {

// The shortest key block: its BEGIN line ("-----BEGIN PRIVATE KEY-----"),
// a line break and 40 characters of key material, in base64.
constexpr size_t kShortestBlock = (27 + 1 + 40) * 4 / 3;

// What is decoded of a run at most: a key block and what stands around it
// in the file or JSON that holds it.
constexpr size_t kMostDecoded = 64 * 1024;

bool is_key_body_symbol(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '/'; }

// The length of a line break written as a character reference of XML or
// HTML at `at` (`&#10;`, `&#xD;`), 0 when none stands there.
size_t character_reference_break(std::string_view text, size_t at) {
  for (std::string_view reference : {"&#10;", "&#13;", "&#xA;", "&#xD;", "&#xa;", "&#xd;"}) {
    if (text.substr(at).starts_with(reference)) return reference.size();
  }
  return 0;
}

// The text the run's base64 stands for from the first place where the
// base64 of "-----BEGIN" starts, when what follows may hold a key block;
// nothing otherwise.
std::optional<std::string> decoded_base64(std::string_view run) {
  for (size_t at = run.find("LS0t"); at != std::string_view::npos; at = run.find("LS0t", at + 1)) {
    const std::string_view rest = run.substr(at);
    if (std::none_of(std::begin(kBase64Begins), std::end(kBase64Begins),
                     [&](std::string_view begin) { return rest.starts_with(begin); })) {
      continue;
    }
    const auto symbols = static_cast<size_t>(std::count_if(rest.begin(), rest.end(), [](char c) {
      return is_key_body_symbol(c) || c == '-' || c == '_';
    }));
    if (symbols < kShortestBlock) return std::nullopt;
    return decode_base64_loose(rest, kMostDecoded);
  }
  return std::nullopt;
}

// Where the run's first five dashes stand, URL-encoded ("%2D%2D%2D%2D%2D")
// or written out before the rest is encoded ("-----BEGIN%20…").
size_t encoded_dashes(std::string_view run) {
  size_t first = run.find("-----");
  if (first != std::string_view::npos && run.find('%', first) == std::string_view::npos) {
    first = std::string_view::npos;
  }
  for (size_t at = run.find('%'); at < first; at = run.find('%', at + 1)) {
    std::string_view rest = run.substr(at);
    size_t dashes = 0;
    while (rest.size() >= 3 && rest[0] == '%' && rest[1] == '2' && (rest[2] == 'D' || rest[2] == 'd')) {
      rest.remove_prefix(3);
      ++dashes;
    }
    if (dashes >= 5) return at;
  }
  return first;
}

// The text a URL-encoded run stands for from its first five dashes, when
// long enough to hold a key block; nothing otherwise.
std::optional<std::string> decoded_url(std::string_view run) {
  const size_t at = encoded_dashes(run);
  if (at == std::string_view::npos || run.size() - at < kShortestBlock) return std::nullopt;
  return percent_decode(run.substr(at, kMostDecoded * 3));
}

}  // namespace

std::string_view key_block_body(std::string_view block) {
  const size_t begin = block.find("BEGIN");
  if (begin == std::string_view::npos) return {};
  size_t from = block.find("----", begin);
  if (from == std::string_view::npos) return {};
  while (from < block.size() && block[from] == '-') ++from;
  // The END line's dashes: PEM's five, SSH2's four and a blank.
  const size_t end = std::min(block.find("-----END", from), block.find("---- END", from));
  return block.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

bool holds_key_material(std::string_view body) {
  std::string material;
  size_t run = 0;
  size_t longest = 0;
  for (size_t at = 0; at < body.size(); ++at) {
    const char c = body[at];
    if (is_key_body_symbol(c) || c == '=') {
      material += c;
      longest = std::max(longest, ++run);
    } else if (c == '\\') {
      // An escaped line break, however often escaped: `\n`, `\\r\\n`.
      while (at + 1 < body.size() && body[at + 1] == '\\') ++at;
      if (at + 1 < body.size() && (body[at + 1] == 'n' || body[at + 1] == 'r' || body[at + 1] == 't')) {
        ++at;
      } else {
        run = 0;
      }
    } else if (const size_t reference = character_reference_break(body, at)) {
      at += reference - 1;
    } else if (body.substr(at).starts_with("...") || body.substr(at).starts_with("\u2026")) {
      return false;
    } else if (!is_blank_char(c) && c != '\n' && c != '\r') {
      run = 0;
    }
  }
  // A key's own body has runs ("AAAAAAAA"), a stand-in's "XXXX"; random
  // bytes in base64 hold a digit.
  if (material.find("XXXX") != std::string::npos || material.find("xxxx") != std::string::npos) return false;
  return longest >= 40 && material.find_first_of("0123456789") != std::string::npos;
}

bool holds_private_key(std::string_view text) {
  static constexpr std::string_view kBegin = "BEGIN ";
  for (size_t at = text.find(kBegin); at != std::string_view::npos; at = text.find(kBegin, at + 1)) {
    size_t end = at + kBegin.size();
    while (end < text.size() && (is_ascii_upper(text[end]) || is_ascii_digit(text[end]) || text[end] == ' ')) ++end;
    std::string_view kind = text.substr(at + kBegin.size(), end - at - kBegin.size());
    if (kind.ends_with(" BLOCK")) kind.remove_suffix(6);
    if ((kind == "PRIVATE KEY" || kind.ends_with(" PRIVATE KEY")) && text.substr(end).starts_with("-----") &&
        holds_key_material(key_block_body(text.substr(at)))) {
      return true;
    }
  }
  return false;
}

bool encodes_private_key(std::string_view run) {
  const std::optional<std::string> base64 = decoded_base64(run);
  if (base64 && holds_private_key(*base64)) return true;
  const std::optional<std::string> url = decoded_url(run);
  return url && holds_private_key(*url);
}

bool encodes_public_block(std::string_view run) {
  std::optional<std::string> decoded = decoded_base64(run);
  if (!decoded) decoded = decoded_url(run);
  return decoded && decoded->find("BEGIN ") != std::string::npos && !holds_private_key(*decoded);
}

}  // namespace penlore
