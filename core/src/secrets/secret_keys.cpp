#include "secrets/secret_keys.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <zlib.h>

#include "utils/ascii.h"
#include "utils/base64.h"
#include "utils/url.h"

namespace penlore {
namespace {

// The shortest key block: its BEGIN line ("-----BEGIN PRIVATE KEY-----"),
// a line break and 40 characters of key material.
constexpr size_t kShortestBlockBytes = 27 + 1 + 40;

// The same in base64: no wrapping of a key is shorter.
constexpr size_t kShortestBlock = kShortestBlockBytes * 4 / 3;

// What is decoded of a run at most: a key block and what stands around it
// in the file or JSON that holds it.
constexpr size_t kMostDecoded = 64 * 1024;

// The base64 of what starts a file that may hold a key in another
// wrapping, from the file's first byte: a key file base64'd (the base64 of
// "LS0tLS1CRUdJ"), its text in UTF-16LE without or with the byte order
// mark, gzip's magic and its deflate, a Java keystore's magic (JKS,
// JCEKS). A PKCS#12 file's start has its length inside (kPkcs12Version).
constexpr std::string_view kWrappedBegins[] = {"TFMwdExTMUNSVWRK", "LQAtAC0ALQAtAEIARQBHAEkATgAg",
                                               "//4tAC0ALQAtAC0AQgBFAEcASQBOACAA", "H4sI", "/u3+7Q", "zs7Ozg"};

// A PKCS#12 file in base64: "MI", a length ([I-L] and three characters),
// then the version 3 and the sequence that follows it.
constexpr std::string_view kPkcs12Version = "IBAzCC";

bool is_key_body_symbol(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '/'; }

// The length of a line break written as a character reference of XML or
// HTML at `at` (`&#10;`, `&#xD;`), 0 when none stands there.
size_t character_reference_break(std::string_view text, size_t at) {
  for (std::string_view reference : {"&#10;", "&#13;", "&#xA;", "&#xD;", "&#xa;", "&#xd;"}) {
    if (text.substr(at).starts_with(reference)) return reference.size();
  }
  return 0;
}

// Where the first opening of a wrapping that may hold a key stands in a
// base64 run: the base64 of "-----BEGIN" (kBase64Begins), of a wrapped
// key file (kWrappedBegins) or of a PKCS#12 file; npos when none does.
size_t base64_opening(std::string_view run) {
  size_t first = std::string_view::npos;
  for (std::string_view begin : kBase64Begins) first = std::min(first, run.find(begin));
  for (std::string_view begin : kWrappedBegins) first = std::min(first, run.find(begin));
  for (size_t at = run.find(kPkcs12Version); at != std::string_view::npos && at < first;
       at = run.find(kPkcs12Version, at + 1)) {
    if (at >= 6 && run[at - 6] == 'M' && run[at - 5] == 'I' && run[at - 4] >= 'I' && run[at - 4] <= 'L') {
      first = at - 6;
      break;
    }
  }
  return first;
}

// The bytes a run's base64 stands for from its first opening, when what
// follows may hold a key block; nothing otherwise.
std::optional<std::string> decoded_base64(std::string_view run) {
  const size_t at = base64_opening(run);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = run.substr(at);
  const auto symbols = static_cast<size_t>(std::count_if(rest.begin(), rest.end(), [](char c) {
    return is_key_body_symbol(c) || c == '-' || c == '_';
  }));
  if (symbols < kShortestBlock) return std::nullopt;
  return decode_base64_loose(rest, kMostDecoded);
}

// What a gzip file holds, as far as it reads and at most kMostDecoded
// bytes: a copy cut short still shows the key it holds, and a file that
// inflates beyond all measure is read no further.
std::string gunzipped(std::string_view bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> end(&stream, &inflateEnd);
  std::string out(kMostDecoded, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  inflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  return out;
}

// UTF-16LE text as the ASCII it holds, up to its first other character.
std::string narrowed(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
  std::string out;
  for (size_t at = 0; at + 1 < bytes.size() && bytes[at + 1] == '\0' && bytes[at] != '\0'; at += 2) {
    out += bytes[at];
  }
  return out;
}

// What decoded bytes stand for one wrapping further in, when they start as
// that wrapping does: base64 once more, gzip, UTF-16LE text; the bytes
// themselves otherwise. One wrapping only: each is decoded at most once.
std::string unwrapped_once(std::string bytes) {
  if (std::any_of(std::begin(kBase64Begins), std::end(kBase64Begins),
                  [&](std::string_view begin) { return bytes.starts_with(begin); })) {
    return decode_base64_loose(bytes, kMostDecoded);
  }
  if (bytes.starts_with("\x1F\x8B\x08")) return gunzipped(bytes);
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with(std::string_view("-\0-\0", 4))) return narrowed(bytes);
  return bytes;
}

// The bytes a hexadecimal run stands for from the hex of "-----BEGIN" on
// (as `xxd -p` writes a file, in either case, its lines broken), when long
// enough to hold a key block; nothing otherwise.
std::optional<std::string> decoded_hex(std::string_view run) {
  const size_t at = std::min(run.find("2d2d2d2d2d424547494e"), run.find("2D2D2D2D2D424547494E"));
  if (at == std::string_view::npos || run.size() - at < 2 * kShortestBlockBytes) return std::nullopt;
  std::string out;
  int high = -1;
  for (size_t i = at; i < run.size() && out.size() < kMostDecoded; ++i) {
    const char c = run[i];
    const int digit = is_ascii_digit(c) ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
    if (digit < 0) {
      if (c == '\n' || c == '\r' || is_blank_char(c)) continue;
      break;
    }
    if (high < 0) {
      high = digit;
    } else {
      out += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return out;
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
// long enough to hold a key block; nothing otherwise. A form's encoding
// writes a blank as '+' ("BEGIN+RSA+PRIVATE+KEY", Python's quote_plus) and
// a '+' of the key as %2B: there '+' is read as a blank.
std::optional<std::string> decoded_url(std::string_view run) {
  const size_t at = encoded_dashes(run);
  if (at == std::string_view::npos || run.size() - at < kShortestBlock) return std::nullopt;
  std::string encoded(run.substr(at, kMostDecoded * 3));
  if (encoded.find("BEGIN+") != std::string::npos) std::replace(encoded.begin(), encoded.end(), '+', ' ');
  return percent_decode(encoded);
}

// What a run stands for through its wrappings, each way it may be read
// (base64 and what that holds, hexadecimal, URL encoding), the first first.
template <typename Judge>
bool any_unwrapping(std::string_view run, Judge judge) {
  if (run.size() < kShortestBlock) return false;
  if (std::optional<std::string> base64 = decoded_base64(run)) {
    if (judge(unwrapped_once(std::move(*base64)))) return true;
  }
  if (std::optional<std::string> hex = decoded_hex(run); hex && judge(*hex)) return true;
  const std::optional<std::string> url = decoded_url(run);
  return url && judge(*url);
}

// What a keystore's bytes tell of its entries.
enum class Keystore { none, with_key, without_key };

// A Java keystore holds a private key where an entry is protected as JKS
// or JCEKS protect keys (their protectors' object identifiers); a PKCS#12
// file where a key bag, a shrouded key bag or a secret bag stands in the
// clear, or where encrypted content may hold one. One that shows only
// certificates is a trust store: public.
Keystore keystore_kind(std::string_view bytes) {
  constexpr std::string_view kJksProtector("\x2B\x06\x01\x04\x01\x2A\x02\x11\x01\x01", 10);
  constexpr std::string_view kJceksProtector("\x2B\x06\x01\x04\x01\x2A\x02\x13\x01", 9);
  if (bytes.starts_with("\xFE\xED\xFE\xED") || bytes.starts_with("\xCE\xCE\xCE\xCE")) {
    const bool key = bytes.find(kJksProtector) != std::string_view::npos ||
                     bytes.find(kJceksProtector) != std::string_view::npos ||
                     bytes.find("PBEWithMD5AndTripleDES") != std::string_view::npos;
    return key ? Keystore::with_key : Keystore::without_key;
  }
  if (bytes.size() < 7 || bytes[0] != '\x30' || bytes.substr(4, 3) != std::string_view("\x02\x01\x03", 3)) {
    return Keystore::none;
  }
  // PKCS#12's bags (1.2.840.113549.1.12.10.1.n) and PKCS#7's encrypted and
  // enveloped content (1.2.840.113549.1.7.6 and .3).
  constexpr std::string_view kBag("\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01", 10);
  constexpr std::string_view kContent("\x2A\x86\x48\x86\xF7\x0D\x01\x07", 8);
  bool certificate = false;
  for (size_t at = bytes.find(kBag); at != std::string_view::npos; at = bytes.find(kBag, at + 1)) {
    const size_t kind = at + kBag.size() < bytes.size() ? static_cast<unsigned char>(bytes[at + kBag.size()]) : 0;
    if (kind == 1 || kind == 2 || kind == 5) return Keystore::with_key;
    certificate = certificate || kind == 3 || kind == 4;
  }
  for (size_t at = bytes.find(kContent); at != std::string_view::npos; at = bytes.find(kContent, at + 1)) {
    const size_t kind = at + kContent.size() < bytes.size() ? static_cast<unsigned char>(bytes[at + kContent.size()]) : 0;
    if (kind == 3 || kind == 6) return Keystore::with_key;
  }
  return certificate ? Keystore::without_key : Keystore::with_key;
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
  return any_unwrapping(run, [](const std::string& text) {
    return holds_private_key(text) || keystore_kind(text) == Keystore::with_key;
  });
}

bool encodes_public_block(std::string_view run) {
  // Judged by the first reading that decodes to anything: a key's
  // wrapping that holds a certificate too is no stand-in.
  bool decoded = false;
  bool public_only = false;
  any_unwrapping(run, [&](const std::string& text) {
    if (decoded) return true;
    decoded = true;
    const Keystore keystore = keystore_kind(text);
    public_only = keystore == Keystore::without_key ||
                  (keystore == Keystore::none && text.find("BEGIN ") != std::string::npos && !holds_private_key(text));
    return true;
  });
  return public_only;
}

}  // namespace penlore
