/*
 * Parses minisign keys and signatures and checks them with OpenSSL. The parsers settle only the
 * shape: line count, prefixes, algorithm tag and exact decoded lengths, on which the fixed-size
 * copies rely. The verifying functions then work on the parsed structs, comparing key ids before
 * any cryptography and reading meaning into the trusted comment only after its own signature
 * holds. The hasher supplies the file digest that the main signature covers.
 */
#include "updater/minisign.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "utils/base64.h"

namespace penlore {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Algorithm tags: "Ed" for keys; "ED" for prehashed signatures ("Ed" there
// would be the legacy form over the whole file, which is refused).
constexpr std::string_view kKeyAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";

// Lines without their "\n" (and a "\r" before it); a final newline ends the
// last line rather than starting an empty one.
std::vector<std::string_view> split_signature_lines(std::string_view text) {
  // The views point into `text`, so the caller's buffer must outlive them. "a\r\nb\n" gives "a"
  // and "b"; an empty line in the middle is kept as an empty view and counts towards the number of
  // lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    // Without a further newline `end` is npos, and substr then takes everything that is left.
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Reads exactly N bytes without looking at the size of `from`; callers check the decoded length
// first.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// `signature` must point to 64 bytes. A failed set-up and a signature that does not match both
// give false, so an OpenSSL error can never pass as a valid signature.
bool ed25519_verifies(const std::array<std::uint8_t, 32>& key, const std::uint8_t* signature,
                      const void* message, std::size_t size) {
  std::unique_ptr<EVP_PKEY, PkeyDeleter> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!pkey || !ctx) return false;
  // The digest argument stays null because Ed25519 does its own hashing and OpenSSL refuses a
  // separate digest for it. For the same reason the message is passed in one call rather than in
  // pieces.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature, 64, static_cast<const unsigned char*>(message), size) == 1;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  auto fail = [](std::string_view why) { return make_error(fmt::format("Invalid update public key: {}", why)); };
  auto file = decode_base64_canonical(base64_file);
  if (!file) return fail(file.error());
  auto lines = split_signature_lines(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return fail("expected an untrusted comment and a key line");
  }
  auto key_line = decode_base64_canonical(lines[1]);
  if (!key_line) return fail(key_line.error());
  // The 42 bytes are the tag at 0 to 1, the key id at 2 to 9 and the key at 10 to 41, which are
  // the offsets copied below.
  if (key_line->size() != 2 + 8 + 32 || !key_line->starts_with(kKeyAlgorithm)) {
    return fail("not an Ed25519 minisign key");
  }
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*key_line).substr(2, 8));
  copy_bytes(key.key, std::string_view(*key_line).substr(10, 32));
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  auto fail = [](std::string_view why) { return make_error(fmt::format("Invalid update signature: {}", why)); };
  auto lines = split_signature_lines(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return fail("expected an untrusted comment and a signature line");
  }
  // A file of two or three lines passes the test above and is reported here; the count is tested
  // first so that lines[2] exists.
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) return fail("missing trusted comment");
  if (lines.size() > 4) return fail("unexpected lines after the global signature");
  auto signature_line = decode_base64_canonical(lines[1]);
  if (!signature_line) return fail(signature_line.error());
  // 74 bytes: tag, key id, then the signature from offset 10. The length is tested before the tag,
  // so a truncated line is reported as such.
  if (signature_line->size() != 2 + 8 + 64) return fail("the signature line has the wrong length");
  if (!signature_line->starts_with(kPrehashedAlgorithm)) {
    return fail("only prehashed (BLAKE2b-512) Ed25519 signatures are accepted");
  }
  auto global_line = decode_base64_canonical(lines[3]);
  if (!global_line) return fail(global_line.error());
  if (global_line->size() != 64) return fail("the global signature has the wrong length");
  MinisignSignature signature;
  copy_bytes(signature.key_id, std::string_view(*signature_line).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*signature_line).substr(10, 64));
  // Kept without its prefix, because the global signature covers only the text after it: "trusted
  // comment: abc" is stored as "abc".
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(signature.global_signature, *global_line);
  return signature;
}

std::string minisign_key_id_text(const MinisignKeyId& id) {
  // Stored little-endian; minisign prints the number.
  std::string text;
  // Walking from the last byte puts the most significant one first: bytes 01 02 03 04 05 06 07 08
  // print as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) text += fmt::format("{:02X}", *it);
  return text;
}

// A constructor cannot return a Status, so failure is thrown; code that gets past here has an
// initialised context.
Blake2b512::Blake2b512() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_blake2b512(), nullptr) != 1) {
    throw std::runtime_error("BLAKE2b-512 is not available");
  }
}

void Blake2b512::update(const void* data, std::size_t size) { EVP_DigestUpdate(ctx_.get(), data, size); }

// Finalising ends the context's use: no update or second finish may follow on the same hasher.
Blake2b512Digest Blake2b512::finish() {
  Blake2b512Digest digest{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx_.get(), digest.data(), &size);
  return digest;
}

namespace {

// The id is only a label and proves nothing by itself. Comparing it first gives a message naming
// both keys instead of a bare verification failure.
Status check_key_id(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (signature.key_id == key.key_id) return ok_status();
  return make_error(fmt::format("The update was signed with another key (key id {}, expected {})",
                                minisign_key_id_text(signature.key_id), minisign_key_id_text(key.key_id)));
}

}  // namespace

Status verify_minisign_trusted_comment(const MinisignPublicKey& key, const MinisignSignature& signature,
                                       std::string_view expected_trusted_comment) {
  if (Status same_key = check_key_id(key, signature); !same_key) return same_key;
  // The signed message is the 64 raw signature bytes followed directly by the comment, which ties
  // the comment to this one signature. The bytes may contain zeros, so the length is passed
  // explicitly.
  std::string signed_text(signature.signature.begin(), signature.signature.end());
  signed_text += signature.trusted_comment;
  if (!ed25519_verifies(key.key, signature.global_signature.data(), signed_text.data(), signed_text.size())) {
    return make_error("The update signature's trusted comment is not authentic");
  }
  // Compared only after the check above, so the comment quoted in this message is one the key's
  // holder signed.
  if (signature.trusted_comment != expected_trusted_comment) {
    return make_error(fmt::format("The update signature's trusted comment is \"{}\", expected \"{}\"",
                                  signature.trusted_comment, expected_trusted_comment));
  }
  return ok_status();
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       const Blake2b512Digest& file_digest, std::string_view expected_trusted_comment) {
  if (Status same_key = check_key_id(key, signature); !same_key) return same_key;
  // The signed message is the 64-byte digest itself, not the file's content.
  if (!ed25519_verifies(key.key, signature.signature.data(), file_digest.data(), file_digest.size())) {
    return make_error("The update's signature does not match the downloaded file");
  }
  // This compares the key ids once more, since it is also an entry point of its own.
  return verify_minisign_trusted_comment(key, signature, expected_trusted_comment);
}

}  // namespace penlore
