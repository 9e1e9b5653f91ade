#include "commands/files/file_names.h"

#include <gtest/gtest.h>

#include "commands/files/markdown.h"

namespace penlore {
namespace {

TEST(FileNamesTest, SplitsStemAndExtension) {
  struct Case {
    const char* name;
    const char* stem;
    std::optional<std::string> extension;
  };
  const Case cases[] = {
      {"c.tar.gz", "c.tar", "gz"},  {"photo.", "photo", ""},     {".env", ".env", std::nullopt},
      {"a/b/shot.png", "shot", "png"}, {"a\\b\\shot.PNG", "shot", "PNG"}, {"", "", std::nullopt},
      {"Makefile", "Makefile", std::nullopt}, {"dir/", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileNameParts parts = split_file_name(c.name);
    EXPECT_EQ(parts.stem, c.stem);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

TEST(FileNamesTest, SanitisesWithUnicodeClasses) {
  const std::pair<const char*, const char*> cases[] = {
      {"Screen Shot (2)", "Screen_Shot__2"},
      {"设计 草图", "设计_草图"},
      {"+++", ""},
      {"__a__", "a"},
      {"v1.2-rc_3", "v1.2-rc_3"},
      {"Ⅻ½٣", "Ⅻ½٣"},          // Nl, No, Nd
      {"naïve café", "naïve_café"},
      {"a😀b", "a_b"},
      {" tab\tend ", "tab_end"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name(in), out) << in;
}

TEST(MarkdownTest, FindsOnlyTheFirstImageLink) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"text ![shot](12-00-00.png) more", "12-00-00.png"},
      {"![]()", ""},
      {"no image [link](x.png)", std::nullopt},
      {"![broken] (x.png) ![ok](y.png)", std::nullopt},
      {"![unclosed](x.png", std::nullopt},
      {"![no bracket", std::nullopt},
      {"![a](b) ![c](d)", "b"},
      {"![a]", std::nullopt},
  };
  for (const auto& [text, target] : cases) EXPECT_EQ(markdown_image_target(text), target) << text;
}

}  // namespace
}  // namespace penlore
