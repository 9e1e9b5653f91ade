#include "utils/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace penlore {
namespace {

TEST(PathText, ShowsEachByteOfABrokenSequenceAndLeavesTextAlone) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"notes/plain.md", "notes/plain.md"},
      {"notes/caf\xC3\xA9 \xE4\xB8\xAD.md", "notes/caf\xC3\xA9 \xE4\xB8\xAD.md"},
      {"notes/back\\xE9slash.md", "notes/back\\xE9slash.md"},
      {std::string("notes/caf") + '\xE9' + ".md", "notes/caf\\xE9.md"},
      // A sequence cut short counts as one broken sequence of two bytes.
      {std::string("cut ") + "\xE4\xB8", "cut \\xE4\\xB8"},
      {"\xFF\xFE", "\\xFF\\xFE"},
      // U+FFFD written out stays; beside a broken byte it is not taken for one.
      {std::string("\xEF\xBF\xBD") + '\xC0', "\xEF\xBF\xBD\\xC0"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_text(c.bytes), c.shown) << c.bytes;
}

TEST(PathText, ARecordGivesBackTheBytesOfEveryName) {
  const std::string names[] = {
      "notes/plain.md",
      "notes/caf\xC3\xA9.md",
      std::string("notes/caf") + '\xE9' + ".md",
      std::string("a\0b", 3),
      "\xEF\xBF\xBD",
      "",
  };
  for (const std::string& name : names) {
    const std::string text = record_json_text(Json{{"path", path_json(name)}}).value();
    auto back = path_of_json(Json::parse(text).at("path"));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, name);
  }
  // A name that is UTF-8 is the plain string records always held.
  EXPECT_EQ(path_json("notes/a.md"), Json("notes/a.md"));
}

TEST(PathText, AFieldThatHoldsNoPathIsAnError) {
  const Json values[] = {Json(3), Json::object(), Json{{"bytes", "not base64!"}},
                         Json{{"bytes", "AA=="}, {"more", 1}}, Json(nullptr)};
  for (const Json& value : values) EXPECT_FALSE(path_of_json(value).ok()) << value.dump();
}

TEST(PathText, ARecordTheWriterRefusesIsAnErrorNotAThrow) {
  auto text = record_json_text(Json{{"path", std::string("caf") + '\xE9'}});
  EXPECT_FALSE(text.ok());
  EXPECT_NE(text.error().find("UTF-8"), std::string::npos) << text.error();
}

}  // namespace
}  // namespace penlore
