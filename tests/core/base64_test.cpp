#include "utils/base64.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace penlore {
namespace {

TEST(Base64Test, EncodesWithPaddingAndWithoutLineBreaks) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(encode_base64(plain), encoded);
    EXPECT_EQ(decode_base64_canonical(encoded).value(), plain);
  }
  // Longer than one chunk of the encoder.
  const std::string big(4 * 1024 * 1024, 'a');
  const std::string encoded = encode_base64(big);
  EXPECT_EQ(encoded.size(), 4 * ((big.size() + 2) / 3));
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  EXPECT_EQ(decode_base64_canonical(encoded).value(), big);
}

struct DecodeCase {
  std::string input;
  std::string expected;  // decoded bytes, or the error text
  bool ok;
};

TEST(Base64Test, DecodesCanonicalTextAndNamesEachFault) {
  const DecodeCase cases[] = {
      {"", "", true},
      {"Zg==", "f", true},
      {"Zm8=", "fo", true},
      {"Zm9v", "foo", true},
      {"Zm9vYmFy", "foobar", true},
      {"/w==", "\xff", true},
      {"+/+/", "\xfb\xff\xbf", true},
      // Line break at the end of a text one longer than whole quads.
      {"Zm9v\n", "Invalid symbol 10, offset 4.", false},
      // Data URL prefix: the first bad symbol from the start.
      {"data:image/png;base64,iVBO", "Invalid symbol 58, offset 4.", false},
      {"Zm9v Zm9v", "Invalid symbol 32, offset 4.", false},
      {"Zm9vYmFy\r\n", "Invalid symbol 13, offset 8.", false},
      {"Z===", "Invalid symbol 61, offset 1.", false},
      {"====", "Invalid symbol 61, offset 0.", false},
      {"Zg==Zg==", "Invalid symbol 61, offset 2.", false},
      {"Zg=a", "Invalid symbol 61, offset 2.", false},
      {"Zm9vZ", "Invalid input length: 5", false},
      {"Z", "Invalid input length: 1", false},
      {"Zg", "Invalid padding", false},
      {"Zm8", "Invalid padding", false},
      {"Zg=", "Invalid padding", false},
      {"Zh==", "Invalid last symbol 104, offset 1.", false},
      {"Zm9=", "Invalid last symbol 57, offset 2.", false},
      {"Zm9vYmE=", "fooba", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto decoded = decode_base64_canonical(c.input);
    ASSERT_EQ(decoded.ok(), c.ok) << (decoded ? *decoded : decoded.error());
    EXPECT_EQ(decoded ? *decoded : decoded.error(), c.expected);
  }
}

TEST(Base64Test, DecodesEveryByteValue) {
  // All 256 byte values, encoded by hand from the alphabet.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) text.push_back(alphabet[n >> s & 63]);
  }
  uint32_t n = uint8_t(bytes[i]) << 16;  // one byte left: 255
  text += {alphabet[n >> 18 & 63], alphabet[n >> 12 & 63], '=', '='};
  auto decoded = decode_base64_canonical(text);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, bytes);
}

// Base64 as other texts hold it: either alphabet, lines broken by real or
// escaped line breaks and indented, read up to its end and no further.
TEST(Base64Test, DecodesBase64AsOtherTextsHoldIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYmE=\" | base64 -d", "fooba"},
      {"Zm9v\nYmFy", "foobar"},
      {"Zm9v\r\n    YmFy", "foobar"},
      {"Zm9v\\nYmFy", "foobar"},
      {"Zm9v\\r\\n  YmFy", "foobar"},
      {"-_-_", "\xfb\xff\xbf"},
      {"+/+/", "\xfb\xff\xbf"},
      // Up to the first other character; a last partial byte dropped.
      {"Zm9v YmFy", "foo"},
      {"Zm9vY", "foo"},
      {"Zm9v\n\nYmFy", "foo"},
      {"", ""},
      {"#Zm9v", ""},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decode_base64_loose(text, 100), bytes) << text;
  EXPECT_EQ(decode_base64_loose("Zm9vYmFy", 4), "foob");
}

}  // namespace
}  // namespace penlore
