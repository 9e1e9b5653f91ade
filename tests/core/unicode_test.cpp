#include "utils/unicode.h"

#include <gtest/gtest.h>

namespace penlore {
namespace {

TEST(Unicode, TrimsWhiteSpaceSet) {
  struct Case {
    const char* text;
    const char* trimmed;
    const char* start;
  } cases[] = {
      {"  a b  ", "a b", "a b  "},
      {"\t\r\n\v\fa\n", "a", "a\n"},
      {"\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8", "x", "x\xE2\x80\xA8"},  // NBSP, ideographic space, LS
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},           // BOM is not White_Space
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(trim_start(c.text), c.start) << c.text;
  }
}

TEST(Unicode, CharacterClasses) {
  EXPECT_TRUE(is_alphabetic(U'a'));
  EXPECT_TRUE(is_alphabetic(U'\u4E2D'));
  EXPECT_TRUE(is_alphabetic(U'\u0345'));  // combining, but Alphabetic
  EXPECT_FALSE(is_alphabetic(U'1'));
  EXPECT_TRUE(is_numeric(U'7'));
  EXPECT_TRUE(is_numeric(U'\u00B2'));  // No
  EXPECT_TRUE(is_numeric(U'\u2167'));  // Nl
  EXPECT_FALSE(is_numeric(U'x'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'\u200B'));
}

TEST(Unicode, FullLowerCasing) {
  EXPECT_EQ(to_lower("HeLLo"), "hello");
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(to_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83");
  // Every ASCII character, alone and beside a non-ASCII one (which takes the
  // full mapping): only A to Z change.
  for (int c = 0; c < 128; ++c) {
    const std::string ascii(1, static_cast<char>(c));
    const std::string lower(1, static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    EXPECT_EQ(to_lower(ascii), lower) << c;
    EXPECT_EQ(to_lower(ascii + "\xC3\x89"), lower + "\xC3\xA9") << c;
  }
  // lower_contains: the same mapping, ASCII or not.
  EXPECT_TRUE(lower_contains("Note-0199 Plan", "note-0199 p"));
  EXPECT_TRUE(lower_contains("anything", ""));
  EXPECT_FALSE(lower_contains("Note", "notes"));
  EXPECT_TRUE(lower_contains("STRA\xE1\xBA\x9E" "E", "stra\xC3\x9F" "e"));
  EXPECT_FALSE(lower_contains("STRASSE", "stra\xC3\x9F" "e"));
}

TEST(Unicode, ValidatesUtf8) {
  EXPECT_TRUE(is_valid_utf8("plain \xE4\xB8\xAD \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
  // Long ASCII runs are skipped in blocks: a bad or good multi-byte sequence
  // at any offset of a block is still seen.
  for (size_t at = 0; at < 70; ++at) {
    std::string text(80, 'a');
    text.replace(at, 1, "\xE4");
    EXPECT_FALSE(is_valid_utf8(text)) << at;
    text.replace(at, 1, "\xE4\xB8\xAD");
    EXPECT_TRUE(is_valid_utf8(text)) << at;
  }
  std::string out;
  append_utf8(out, U'\u4E2D');
  EXPECT_EQ(out, "\xE4\xB8\xAD");
}

TEST(Unicode, LossyDecodingAndCharacterPrefix) {
  EXPECT_EQ(lossy_utf8("ok \xE4\xB8\xAD"), "ok \xE4\xB8\xAD");
  // A character cut at the end becomes one U+FFFD; a stray byte another.
  EXPECT_EQ(lossy_utf8("a\xFF" "b\xE4\xB8"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(first_chars("\xE4\xB8\xAD\xE6\x96\x87x", 2), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(first_chars("abc", 10), "abc");
  EXPECT_EQ(first_chars("abc", 0), "");
}

}  // namespace
}  // namespace penlore
