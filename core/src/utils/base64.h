// Standard Base64 (RFC 4648, "+" and "/", "=" padding).
//
// Encoding: with padding and without line breaks.
//
// Decoding is strict.
//
// Only the canonical form is accepted: a length that is a multiple of four,
// padding exactly where it is needed, no other character (no white space, no
// line break, no data URL prefix) and zero leftover bits in the last symbol.
// The error texts reach the user unchanged:
//   "Invalid symbol {byte}, offset {offset}."
//   "Invalid last symbol {byte}, offset {offset}."
//   "Invalid input length: {length}"
//   "Invalid padding"
// Where a text has several faults, the one reported is fixed: a stray last
// byte of a text one longer than a multiple of four first, then the first bad
// symbol from the start, then the length, then the padding, then the leftover
// bits. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

// Standard Base64 of `bytes`, with padding and without line breaks.
std::string encode_base64(std::string_view bytes);

// The decoded bytes, or one of the four error texts above.
Result<std::string> decode_base64_canonical(std::string_view text);

// The bytes that the Base64 at the start of `text` stands for, read as it is
// found in other texts rather than checked: the standard and the URL-safe
// alphabet ('-', '_') alike, line breaks (real ones, and `\n` or `\r\n`
// escaped once) and the blanks after them passed over, up to padding, an
// empty line or the first other character, at most `limit` bytes. The bits of a last partial
// byte are dropped. Never fails: text that is no Base64 gives nothing.
std::string decode_base64_loose(std::string_view text, size_t limit);

}  // namespace penlore
