/*
 * Signs a small package in memory and checks it in steps: parse the signature file, parse the key,
 * hash the content, then verify against an expected trusted comment. The refusal cases compare the
 * start of the error text, so a refusal for another reason also fails the test. The last test
 * checks the trusted comment alone, with no content hashed.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "minisign_signer.h"

namespace penlore {
namespace {

using testing::MinisignSigner;

constexpr const char* kComment = "penlore 1.0.113 linux-x86_64";
const std::string kPackage = "#!/bin/sh\necho penlore 1.0.113\n";

Blake2b512Digest digest_of(const std::string& bytes) {
  Blake2b512 hash;
  // In two pieces, as a download arrives.
  hash.update(bytes.data(), bytes.size() / 2);
  // For the 31 bytes of kPackage the pieces are 15 and 16: the subtraction gives the odd byte to
  // the second piece.
  hash.update(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
  return hash.finish();
}

// A parse failure marks the test failed but goes on with a default key, since ASSERT_TRUE cannot
// be used in a function that returns a value.
MinisignPublicKey key_of(const MinisignSigner& signer) {
  auto key = parse_minisign_public_key(signer.public_key_base64());
  EXPECT_TRUE(key) << key.error();
  return key ? *key : MinisignPublicKey{};
}

// Returns a parse error before anything is hashed, so one table can hold both malformed files and
// well-formed ones that fail verification.
Status verify(const MinisignSigner& signer, const std::string& signature_file, const std::string& content,
              const std::string& expected = kComment) {
  auto signature = parse_minisign_signature(signature_file);
  if (!signature) return signature.err();
  return verify_minisign(key_of(signer), *signature, digest_of(content), expected);
}

// Replaces line `index` (from 0) of a signature file.
std::string with_line(const std::string& file, size_t index, const std::string& line) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  // The index must name an existing line: 1 is the signature and 2 the trusted comment.
  lines[index] = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(Minisign, KeyIsTheBase64OfTheKeyFile) {
  MinisignSigner signer;
  // Base64 turns 3 bytes into 4 characters, so 152 characters hold a whole key file of 112 to 114
  // bytes, comment line included.
  EXPECT_EQ(signer.public_key_base64().size(), 152u);
  auto key = parse_minisign_public_key(signer.public_key_base64());
  ASSERT_TRUE(key) << key.error();
  for (const std::string& bad : {std::string(""), std::string("not base64"),
                                MinisignSigner::base64("untrusted comment: x\n"),
                                MinisignSigner::base64("untrusted comment: x\nRWQ=\n")}) {
    auto refused = parse_minisign_public_key(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().rfind("Invalid update public key: ", 0), 0u) << refused.error();
  }
}

TEST(Minisign, AcceptsAGoodSignature) {
  MinisignSigner signer;
  Status verified = verify(signer, signer.sign(kPackage, kComment), kPackage);
  EXPECT_TRUE(verified) << verified.error();
}

TEST(Minisign, RefusesWhatWasNotSignedWithThisKeyForThisVersion) {
  MinisignSigner signer;
  MinisignSigner other;
  const std::string good = signer.sign(kPackage, kComment);
  std::string tampered = kPackage;
  // Turns the final `3` into `2` and leaves the newline and the length alone.
  tampered[tampered.size() - 2] ^= 1;
  // The global signature covers the trusted comment: editing the comment breaks it.
  const std::string edited_comment = with_line(good, 2, "trusted comment: penlore 1.0.114 linux-x86_64");

  struct Case {
    const char* what;
    std::string signature;
    std::string content;
    std::string expected;
    std::string error;
  };
  // The edited comment also differs from the expected one, yet the authenticity error must come
  // first. A comment properly signed for 1.0.112 passes that check and fails on comparison, which
  // keeps an older signed package from being accepted as 1.0.113. For the missing comment, the
  // newline in the search text avoids a match inside `untrusted comment: `.
  const std::vector<Case> cases = {
      {"a tampered byte", good, tampered, kComment, "The update's signature does not match the downloaded file"},
      {"another key", other.sign(kPackage, kComment), kPackage, kComment,
       "The update was signed with another key (key id "},
      {"an edited trusted comment", edited_comment, kPackage, kComment,
       "The update signature's trusted comment is not authentic"},
      {"a comment naming another version", signer.sign(kPackage, "penlore 1.0.112 linux-x86_64"), kPackage, kComment,
       "The update signature's trusted comment is \"penlore 1.0.112 linux-x86_64\", expected \"" +
           std::string(kComment) + "\""},
      {"a comment naming nothing", signer.sign(kPackage, "timestamp:1700000000"), kPackage, kComment,
       "The update signature's trusted comment is \"timestamp:1700000000\""},
      {"another platform", signer.sign(kPackage, "penlore 1.0.113 windows-x86_64"), kPackage, kComment,
       "The update signature's trusted comment is \"penlore 1.0.113 windows-x86_64\""},
      {"no trusted comment", good.substr(0, good.find("\ntrusted comment: ") + 1), kPackage, kComment,
       "Invalid update signature: missing trusted comment"},
      {"the legacy form", signer.sign(kPackage, kComment, true), kPackage, kComment,
       "Invalid update signature: only prehashed (BLAKE2b-512) Ed25519 signatures are accepted"},
      {"a damaged signature line", with_line(good, 1, "RUQ="), kPackage, kComment,
       "Invalid update signature: the signature line has the wrong length"},
  };
  for (const Case& c : cases) {
    Status verified = verify(signer, c.signature, c.content, c.expected);
    // Stops at an accepted signature, which has no error to compare.
    ASSERT_FALSE(verified) << c.what;
    EXPECT_EQ(verified.error().rfind(c.error, 0), 0u) << c.what << ": " << verified.error();
  }
}

TEST(Minisign, TrustedCommentIsCheckedWithoutTheFile) {
  MinisignSigner signer;
  auto signature = parse_minisign_signature(signer.sign(kPackage, kComment));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(verify_minisign_trusted_comment(key_of(signer), *signature, kComment));
  // The signature is the same valid one; only the expected version differs.
  EXPECT_FALSE(verify_minisign_trusted_comment(key_of(signer), *signature, "penlore 1.0.114 linux-x86_64"));
}

}  // namespace
}  // namespace penlore
