// Test support: a minisign key pair made for one test with the `minisign`
// program (`minisign -G -W`, no password), in a temporary folder removed
// afterwards. No key is ever kept in the repository. Header-only.
#pragma once

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "temp_home.h"

namespace penlore::testing {

class MinisignSigner {
 public:
  MinisignSigner() {
    dir_ = make_temp_dir("penlore-minisign");
    if (run_shell("minisign -G -W -p '" + (dir_ / "key.pub").string() + "' -s '" + (dir_ / "key.sec").string() +
                  "' >/dev/null 2>&1") != 0) {
      throw std::runtime_error("minisign -G failed");
    }
  }
  ~MinisignSigner() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  MinisignSigner(const MinisignSigner&) = delete;
  MinisignSigner& operator=(const MinisignSigner&) = delete;

  // The public-key file as Base64 (the form the updater is configured with).
  std::string public_key_base64() const { return base64(read_file(dir_ / "key.pub")); }

  // The signature file of `content` with `trusted_comment`; `legacy` makes
  // the old form over the whole file instead of its BLAKE2b-512 digest.
  std::string sign(const std::string& content, const std::string& trusted_comment, bool legacy = false) const {
    const auto file = dir_ / "payload";
    write_file(file, content);
    const std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                                (dir_ / "key.sec").string() + "' -m '" + file.string() + "' -t '" + trusted_comment +
                                "' >/dev/null 2>&1";
    if (run_shell(command) != 0) throw std::runtime_error("minisign -S failed");
    return read_file(dir_ / "payload.minisig");
  }

  static std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace penlore::testing
