/*
 * Checks how a release manifest is parsed for one platform: which fields come back, which may be
 * absent, and the exact error for each malformed input. The manifest helper assembles JSON text
 * around a version member and a platforms object, so a test varies just the part it is about. A
 * platform without an entry is a successful read with no package, whereas a broken entry for the
 * requested platform fails the whole read.
 */
#include "updater/update_manifest.h"

#include <gtest/gtest.h>

namespace penlore {
namespace {

// "c2lnbmF0dXJl" is the Base64 of "signature".
constexpr const char* kPlatforms =
    R"({"linux-x86_64": {"url": "https://example.com/penlore", "signature": "c2lnbmF0dXJl"},
        "windows-x86_64": {"url": "https://example.com/penlore.exe", "signature": 7}})";

// version_member is raw JSON text, not a value, so a case can misspell the key, give it a number
// or repeat it, which a JSON builder would not allow.
std::string manifest(const std::string& version_member, const std::string& platforms = kPlatforms,
                     const std::string& extra = "") {
  return "{" + version_member + R"(, "notes": "Fixes", "pub_date": "2025-01-02T03:04:05Z", "platforms": )" +
         platforms + extra + "}";
}

TEST(UpdateManifest, ReadsTheEntryOfThisPlatform) {
  EXPECT_EQ(update_platform(), "linux-x86_64");
  auto read = parse_update_manifest(manifest(R"("version": "1.0.113")"), "linux-x86_64");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->version_text, "1.0.113");
  EXPECT_EQ(read->version.patch, 113u);
  EXPECT_EQ(read->notes, "Fixes");
  EXPECT_EQ(read->pub_date, "2025-01-02T03:04:05Z");
  ASSERT_TRUE(read->package);
  // The Windows entry in kPlatforms has a number as its signature, yet the read succeeds: entries
  // of other platforms are not validated.
  EXPECT_EQ(read->package->url, "https://example.com/penlore");
  // The signature comes back already decoded from Base64.
  EXPECT_EQ(read->package->signature, "signature");

  auto other = parse_update_manifest(manifest(R"("version": "1.0.113")", R"({"darwin-aarch64": {}})"), "linux-x86_64");
  ASSERT_TRUE(other) << other.error();
  EXPECT_FALSE(other->package);

  // A null `notes` reads the same as a missing one, and the unknown member `extra` is ignored.
  auto bare = parse_update_manifest(R"({"version": "2.0.0", "notes": null, "platforms": {}, "extra": [1]})", "linux-x86_64");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->notes);
  EXPECT_FALSE(bare->pub_date);
}

TEST(UpdateManifest, RefusesAnythingLoose) {
  struct Case {
    std::string text;
    std::string why;
  };
  // The cases go from the whole text inwards: JSON syntax, repeated keys and a byte that is never
  // valid UTF-8, then the members, then the platform's entry. In the last one, "c2ln bmF0" has its
  // space (character code 32) at index 4, which gives "Invalid symbol 32, offset 4."
  const std::vector<Case> cases = {
      {"", "not one JSON object with unique keys"},
      {"[]", "not one JSON object with unique keys"},
      {manifest(R"("version": "1.0.113")") + " {}", "not one JSON object with unique keys"},
      {manifest(R"("version": "1.0.113", "version": "9.0.0")"), "not one JSON object with unique keys"},
      {manifest(R"("version": "1.0.113")",
                R"({"linux-x86_64": {"url": "https://a/b", "url": "https://c/d", "signature": "c2lnbmF0dXJl"}})"),
       "not one JSON object with unique keys"},
      {"{\"version\": \"1.0.113\", \"notes\": \"\xff\", \"platforms\": {}}", "not one JSON object with unique keys"},
      {manifest(R"("vers": "1.0.113")"), "`version` is missing"},
      {manifest(R"("version": 113)"), "`version` is missing"},
      {manifest(R"("version": "v1.0.113")"), "invalid version v1.0.113: a version number is not a whole number"},
      {manifest(R"("version": "1.0.113")", "[]"), "`platforms` is missing"},
      {R"({"version": "1.0.113", "notes": 5, "platforms": {}})", "`notes` is not a text"},
      {R"({"version": "1.0.113", "pub_date": {}, "platforms": {}})", "`pub_date` is not a text"},
      {manifest(R"("version": "1.0.113")", R"({"linux-x86_64": "https://a/b"})"),
       "`platforms.linux-x86_64` is not an object"},
      {manifest(R"("version": "1.0.113")", R"({"linux-x86_64": {"signature": "c2lnbmF0dXJl"}})"),
       "`platforms.linux-x86_64.url` is missing"},
      {manifest(R"("version": "1.0.113")", R"({"linux-x86_64": {"url": "https://a/b"}})"),
       "`platforms.linux-x86_64.signature` is missing"},
      {manifest(R"("version": "1.0.113")", R"({"linux-x86_64": {"url": "http://a/b", "signature": "c2lnbmF0dXJl"}})"),
       "the package address is not an https address"},
      {manifest(R"("version": "1.0.113")", R"({"linux-x86_64": {"url": "https://a/b", "signature": "c2ln bmF0"}})"),
       "the signature is not Base64: Invalid symbol 32, offset 4."},
  };
  for (const Case& c : cases) {
    auto read = parse_update_manifest(c.text, "linux-x86_64");
    ASSERT_FALSE(read) << c.text;
    // The full message is compared, so a case that fails for a different reason than the one
    // listed does not pass.
    EXPECT_EQ(read.error(), "The release manifest is invalid: " + c.why) << c.text;
  }
}

}  // namespace
}  // namespace penlore
