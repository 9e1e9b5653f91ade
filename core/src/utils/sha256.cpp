#include "utils/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace penlore {

std::string sha256_hex(std::string_view bytes) { return sha256_hex({bytes}); }

std::string sha256_hex(std::initializer_list<std::string_view> parts) {
  // One fetched algorithm for the process and one context per thread: the
  // implicit fetch of EVP_sha256() takes a global lock on every call.
  static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> sha256(
      EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
  thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                                 &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  bool ok = sha256 && ctx && EVP_DigestInit_ex2(ctx.get(), sha256.get(), nullptr);
  for (std::string_view part : parts) {
    ok = ok && EVP_DigestUpdate(ctx.get(), part.data(), part.size());
  }
  if (!ok || !EVP_DigestFinal_ex(ctx.get(), digest, &length)) {
    // Only a broken OpenSSL installation gets here: no id can be made.
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(static_cast<size_t>(length) * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace penlore
