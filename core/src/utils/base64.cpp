#include "utils/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace penlore {

std::string encode_base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  // EVP_EncodeBlock takes an int length; feed it in chunks of whole triples.
  constexpr size_t kChunk = 3 * (1 << 20);
  size_t written = 0;
  for (size_t pos = 0; pos < bytes.size(); pos += kChunk) {
    const size_t n = std::min(kChunk, bytes.size() - pos);
    written += static_cast<size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + written),
        reinterpret_cast<const unsigned char*>(bytes.data() + pos), static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

namespace {

constexpr uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kDecode = make_decode_table();

// Both alphabets: the URL-safe one puts '-' and '_' for '+' and '/'.
constexpr std::array<uint8_t, 256> kDecodeEither = [] {
  std::array<uint8_t, 256> table = make_decode_table();
  table[static_cast<uint8_t>('-')] = 62;
  table[static_cast<uint8_t>('_')] = 63;
  return table;
}();

// The length of a line break at `at` of `text`, real or escaped once, with
// the blanks after it: 0 when none stands there, or when an empty line
// follows (which ends what a text holds of Base64).
size_t line_break_at(std::string_view text, size_t at, bool again = true) {
  size_t end = at;
  if (text.substr(end).starts_with("\\r\\n")) {
    end += 4;
  } else if (text.substr(end).starts_with("\\n")) {
    end += 2;
  } else {
    if (end < text.size() && text[end] == '\r') ++end;
    if (end >= text.size() || text[end] != '\n') return 0;
    ++end;
  }
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  if (again && line_break_at(text, end, false) > 0) return 0;
  return end - at;
}

Error invalid_symbol(size_t offset, char byte) {
  return make_error(
      fmt::format("Invalid symbol {}, offset {}.", static_cast<uint8_t>(byte), offset));
}

}  // namespace

Result<std::string> decode_base64_canonical(std::string_view text) {
  const size_t remainder = text.size() % 4;
  // A text one byte longer than a whole number of quads most often ends in a
  // stray line break: name that byte rather than the length.
  if (remainder == 1) {
    char last = text.back();
    if (last != kPad && kDecode[static_cast<uint8_t>(last)] == kInvalid) {
      return invalid_symbol(text.size() - 1, last);
    }
  }

  // Every quad but the last is plain symbols; the last one may hold padding.
  size_t body_len = text.size() - remainder;
  if (remainder == 0 && body_len >= 4) body_len -= 4;

  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  for (size_t i = 0; i < body_len; i += 4) {
    uint32_t quad = 0;
    for (size_t j = 0; j < 4; ++j) {
      uint8_t value = kDecode[static_cast<uint8_t>(text[i + j])];
      if (value == kInvalid) return invalid_symbol(i + j, text[i + j]);
      quad = quad << 6 | value;
    }
    out.push_back(static_cast<char>(quad >> 16));
    out.push_back(static_cast<char>(quad >> 8 & 0xFF));
    out.push_back(static_cast<char>(quad & 0xFF));
  }

  // The last, possibly partial or padded, quad.
  std::array<uint8_t, 4> symbols{};
  size_t symbol_count = 0;
  size_t padding_count = 0;
  size_t first_padding = 0;
  char last_symbol = 0;
  for (size_t k = body_len; k < text.size(); ++k) {
    const char byte = text[k];
    const size_t index_in_quad = k - body_len;
    if (byte == kPad) {
      // Padding can only follow two or three symbols.
      if (index_in_quad < 2) return invalid_symbol(k, byte);
      if (padding_count == 0) first_padding = k;
      ++padding_count;
      continue;
    }
    // A symbol after padding: report the padding that stands in the way.
    if (padding_count > 0) return invalid_symbol(first_padding, kPad);
    uint8_t value = kDecode[static_cast<uint8_t>(byte)];
    if (value == kInvalid) return invalid_symbol(k, byte);
    symbols[symbol_count++] = value;
    last_symbol = byte;
  }

  if (!text.empty() && symbol_count < 2) {
    return make_error(fmt::format("Invalid input length: {}", body_len + symbol_count));
  }
  if ((padding_count + symbol_count) % 4 != 0) return make_error("Invalid padding");

  const uint32_t bits =
      static_cast<uint32_t>(symbols[0]) << 26 | static_cast<uint32_t>(symbols[1]) << 20 |
      static_cast<uint32_t>(symbols[2]) << 14 | static_cast<uint32_t>(symbols[3]) << 8;
  // Bits past the whole bytes the symbols carry must be zero.
  const size_t byte_count = symbol_count == 0 ? 0 : symbol_count - 1;
  const uint32_t leftover_mask = ~0u >> (8 * byte_count);
  if (symbol_count > 0 && (bits & leftover_mask) != 0) {
    return make_error(fmt::format("Invalid last symbol {}, offset {}.",
                                  static_cast<uint8_t>(last_symbol), body_len + symbol_count - 1));
  }
  // Two symbols carry one byte, three carry two, four carry three.
  for (size_t b = 0; b < byte_count; ++b) {
    out.push_back(static_cast<char>(bits >> (24 - 8 * b) & 0xFF));
  }
  return out;
}

std::string decode_base64_loose(std::string_view text, size_t limit) {
  std::string out;
  uint32_t bits = 0;
  int held = 0;
  for (size_t at = 0; at < text.size() && out.size() < limit;) {
    const uint8_t value = kDecodeEither[static_cast<uint8_t>(text[at])];
    if (value == kInvalid) {
      const size_t line_break = line_break_at(text, at);
      if (line_break == 0) break;
      at += line_break;
      continue;
    }
    bits = bits << 6 | value;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>(bits >> held & 0xFF));
    }
    ++at;
  }
  return out;
}

}  // namespace penlore
