#include "utils/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;

TEST(ReadUtf8File, AcceptsWellFormedAndRefusesIllFormedBytes) {
  TempHome home;
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii\r\n", true},
      {"\xEF\xBB\xBF" "bom and \xE4\xB8\xAD\xE6\x96\x87 and \xF0\x9F\x98\x80", true},
      {"\xFF", false},
      {"truncated \xE4\xB8", false},
      {"overlong \xC0\xAF", false},
      {"surrogate \xED\xA0\x80", false},
      {"beyond U+10FFFF \xF4\x90\x80\x80", false},
      {std::string("nul \0 inside", 12), true},
  };
  for (const auto& c : cases) {
    write_file(home.path() / "f.txt", c.bytes);
    auto text = read_utf8_file(home.path() / "f.txt");
    if (c.valid) {
      ASSERT_TRUE(text.ok()) << text.error();
      EXPECT_EQ(*text, c.bytes);
    } else {
      ASSERT_FALSE(text.ok()) << c.bytes;
      EXPECT_EQ(text.error(), "stream did not contain valid UTF-8");
    }
  }
}

TEST(ReadUtf8File, PassesOperatingSystemErrorOn) {
  TempHome home;
  EXPECT_EQ(read_utf8_file(home.path() / "missing").error(), "No such file or directory");
  EXPECT_EQ(read_utf8_file(home.path()).error(), "Is a directory");
}

TEST(ReadFileInto, ReusesTheBufferAndGivesTheOpenFilesMetadata) {
  TempHome home;
  const std::string sizes[] = {std::string(100000, 'x'), "short", "", std::string(5000, 'y')};
  std::string buffer;
  for (const auto& bytes : sizes) {
    write_file(home.path() / "f.txt", bytes);
    struct stat info;
    auto read = read_file_into((home.path() / "f.txt").c_str(), buffer, info);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, bytes);
    EXPECT_EQ(info.st_size, static_cast<off_t>(bytes.size()));
    EXPECT_GE(buffer.size(), 100000u);  // grown once, then kept
  }
  struct stat info;
  EXPECT_EQ(read_file_into((home.path() / "missing").c_str(), buffer, info).error(),
            "No such file or directory");
}

TEST(WriteWholeFile, ReplacesContentAndAppliesModeWhenAsked) {
  TempHome home;
  const fs::path path = home.path() / "secret";
  write_file(path, "a much longer old content");
  ASSERT_TRUE(write_whole_file(path, "new", 0600, true).ok());
  EXPECT_EQ(testing::read_file(path), "new");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(write_whole_file(home.path() / "no/such/dir", "x").error(),
            "No such file or directory");
}

}  // namespace
}  // namespace penlore
