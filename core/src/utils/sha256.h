// SHA-256 digests as lower-case hexadecimal text: document ids and content
// hashes of the index, file fingerprints of the plan import.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace penlore {

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits. Safe to call from
// several threads at once.
std::string sha256_hex(std::string_view bytes);
// SHA-256 of the parts one after the other, as if joined, without joining
// them.
std::string sha256_hex(std::initializer_list<std::string_view> parts);

}  // namespace penlore
