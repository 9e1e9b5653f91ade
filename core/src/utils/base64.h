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

}  // namespace penlore
