// Minisign signatures of update packages, verified with OpenSSL (Ed25519).
//
// Only the prehashed form is accepted: the signature covers the BLAKE2b-512
// digest of the file, so a package is hashed while it downloads and checked
// once it is complete, without being read twice. A signature is trusted only
// when, in this order, it names the key's id, it verifies over the digest, its
// global signature verifies over the signature and the trusted comment, and
// the now authentic trusted comment is exactly the expected one.
//
// Pure functions and a hasher owned by one thread at a time.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

using MinisignKeyId = std::array<std::uint8_t, 8>;
using Blake2b512Digest = std::array<std::uint8_t, 64>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// `base64_file` is the Base64 text of a minisign public-key file: an
// untrusted comment line, then the key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// `file_text` is a minisign signature file: untrusted comment, signature
// line, trusted comment, global signature line.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// The key id as minisign prints it (16 upper-case hexadecimal digits).
std::string minisign_key_id_text(const MinisignKeyId& id);

// BLAKE2b-512 over data fed in pieces.
class Blake2b512 {
 public:
  Blake2b512();
  void update(const void* data, std::size_t size);
  Blake2b512Digest finish();

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

// The whole check: key id, the signature over the file's digest, then the
// trusted comment as below.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       const Blake2b512Digest& file_digest, std::string_view expected_trusted_comment);

// Key id, global signature and trusted comment only: what can be trusted
// about a signature before its file is at hand (the version it names).
Status verify_minisign_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature,
                                       std::string_view expected_trusted_comment);

}  // namespace penlore
