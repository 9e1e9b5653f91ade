/*
 * Pins how version text is parsed and ordered: the parts a well-formed text yields, the texts
 * refused with an error that quotes them, and the sign of the comparison across one ascending
 * list. The comparison checks parse through `v`, so they rest on the parser accepting their texts.
 */
#include "utils/semver.h"

#include <gtest/gtest.h>

#include <vector>

namespace penlore {
namespace {

// A text that does not parse fails the test with its error and yields a default version, so the
// caller runs on without dereferencing a failed result.
SemanticVersion v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error());
  return parsed ? *parsed : SemanticVersion{};
}

TEST(Semver, ReadsEveryPart) {
  SemanticVersion version = v("1.0.112-rc.1+build.7");
  EXPECT_EQ(version.major, 1u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(version.patch, 112u);
  EXPECT_EQ(version.pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(version.build, (std::vector<std::string>{"build", "7"}));
  // 2^64 - 1 still fits; one more is refused in the next test.
  EXPECT_EQ(v("18446744073709551615.0.0").major, 18446744073709551615ull);
}

TEST(Semver, RefusesWhatIsNoVersion) {
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "v1.0.0", " 1.0.0", "1.0.0 ", "01.0.0", "1.00.0", "1.0.-1",
                           "1.0.0-", "1.0.0-a..b", "1.0.0-01", "1.0.0+", "1.0.0+a..b", "1.0.0-a_b",
                           "18446744073709551616.0.0", "1.x.0"}) {
    auto parsed = parse_semver(text);
    ASSERT_FALSE(parsed) << '"' << text << '"';
    EXPECT_EQ(parsed.error().rfind(std::string("invalid version ") + text + ": ", 0), 0u) << parsed.error();
  }
  EXPECT_TRUE(parse_semver("1.0.0-0a.00x+001"));  // leading zeros are fine in text identifiers and build data
}

TEST(Semver, PrecedenceFollowsTheOrderOfReleases) {
  const std::vector<const char*> ascending = {
      "0.9.9", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
      "1.0.0-rc.1", "1.0.0", "1.0.2", "1.0.10", "1.0.112", "1.0.113-rc.1", "1.0.113", "1.1.0", "2.0.0"};
  // Each pair is compared in both directions and each version with itself, 16 x 16 = 256 checks.
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(compare_precedence(v(ascending[i]), v(ascending[j])), expected) << ascending[i] << " vs " << ascending[j];
    }
  }
  EXPECT_EQ(compare_precedence(v("1.0.113+linux"), v("1.0.113+other")), 0);
  // Both numbers exceed 64 bits, and comparing them as text would put the 9s last.
  EXPECT_LT(compare_precedence(v("1.0.0-99999999999999999999"), v("1.0.0-100000000000000000000")), 0);
}

}  // namespace
}  // namespace penlore
