#include "utils/ssh_key_file.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr std::string_view kOpensshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kArmourBegin = "-----BEGIN ";
constexpr std::string_view kArmourEnd = "-----END ";
constexpr std::string_view kOpensshMagic{"openssh-key-v1\0", 15};
// Far above any public key (an RSA key of 16384 bits is under 3 KiB).
constexpr std::uint64_t kPublicKeyLimit = 64 * 1024;

// Standard Base64 with white space skipped. '=' counts as a zero digit
// wherever it stands; a group of four gives three bytes, two with one '=',
// one with two or more.
Result<std::vector<unsigned char>> decode_base64(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int filled = 0;
  int padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
    int value = 0;
    if (c == '=') {
      ++padding;
    } else if ((value = digit(c)) < 0) {
      return make_error("invalid base64 character");
    }
    group = group << 6 | static_cast<std::uint32_t>(value);
    if (++filled < 4) continue;
    int bytes = padding == 0 ? 3 : padding == 1 ? 2 : 1;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(group >> (16 - 8 * i)));
    group = 0;
    filled = 0;
    padding = 0;
  }
  if (filled != 0) return make_error("invalid base64 length");
  return out;
}

// Reads one length-prefixed string (32-bit big-endian length) at `offset`.
std::optional<std::string_view> read_ssh_string(const std::vector<unsigned char>& data,
                                                std::size_t& offset) {
  if (data.size() < offset + 4) return std::nullopt;
  std::size_t length = std::size_t{data[offset]} << 24 | std::size_t{data[offset + 1]} << 16 |
                       std::size_t{data[offset + 2]} << 8 | std::size_t{data[offset + 3]};
  offset += 4;
  if (data.size() - offset < length) return std::nullopt;
  std::string_view value(reinterpret_cast<const char*>(data.data()) + offset, length);
  offset += length;
  return value;
}

}  // namespace

std::filesystem::path public_key_path(const std::filesystem::path& private_key) {
  std::filesystem::path pub = private_key;
  pub += ".pub";
  return pub;
}

Result<std::string> read_public_key(const std::filesystem::path& private_key) {
  return read_public_key_file(public_key_path(private_key));
}

Result<std::string> read_public_key_file(const std::filesystem::path& public_key) {
  auto read = read_regular_file(public_key, kPublicKeyLimit);
  if (!read) return read.err();
  if (read->over_limit) return make_error("public key file is too large");
  if (!is_valid_utf8(read->bytes)) return make_error(kInvalidUtf8Message);
  return std::string(trim(read->bytes));
}

Result<bool> key_needs_passphrase(const std::filesystem::path& private_key) {
  // Bounded and without waiting: a FIFO in a key's place must not hold the
  // scan, nor a huge file fill memory.
  auto read = read_small_text_file(private_key);
  if (!read.ok()) return read.err();
  std::string_view text = *read;
  if (text.find("ENCRYPTED") != std::string_view::npos) return true;
  if (!text.starts_with(kOpensshBegin)) return false;

  std::string body;
  bool collecting = false;
  for (std::string_view line : split_lines(text)) {
    line = trim(line);
    if (line.size() >= 11 && line.starts_with(kArmourBegin)) {
      collecting = true;
    } else if (line.size() >= 9 && line.starts_with(kArmourEnd)) {
      break;
    } else if (collecting && !line.empty()) {
      body += line;
    }
  }
  if (body.empty()) return make_error("invalid OpenSSH private key");

  auto decoded = decode_base64(body);
  if (!decoded.ok()) return decoded.err();
  const std::vector<unsigned char>& data = *decoded;
  if (data.size() < kOpensshMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(data.data()), kOpensshMagic.size()) !=
          kOpensshMagic) {
    return false;
  }
  std::size_t offset = kOpensshMagic.size();
  auto cipher = read_ssh_string(data, offset);
  if (!cipher) return make_error("invalid OpenSSH private key cipher");
  auto kdf = read_ssh_string(data, offset);
  if (!kdf) return make_error("invalid OpenSSH private key kdf");
  return !(*cipher == "none" && *kdf == "none");
}

}  // namespace penlore
