/*
 * Checks reading and overwriting of regular files against real objects in a temporary home that
 * each test makes for itself. Reads are held to a limit of 100 bytes, with the over-limit choice
 * deciding between no bytes and the leading ones. Both directions must turn away pipes and
 * directories with an exact error text, and a pipe must not leave the call hanging.
 */
#include "utils/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "expect_error.h"
#include "fifo.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::expect_error;
using testing::TempHome;
using testing::write_file;

TEST(ReadRegularFile, ReadsUpToTheLimitAndReportsWhatIsLarger) {
  TempHome home;
  const fs::path file = home.path() / "f.bin";
  // The limit is inclusive: 100 bytes are read whole, while 101 give nothing under skip and the
  // first 100 under head.
  struct Case {
    size_t file_size;
    OverLimit over;
    bool over_limit;
    size_t bytes_read;
  } cases[] = {
      {0, OverLimit::skip, false, 0},
      {99, OverLimit::skip, false, 99},
      {100, OverLimit::skip, false, 100},
      {101, OverLimit::skip, true, 0},
      {5000, OverLimit::skip, true, 0},
      {100, OverLimit::head, false, 100},
      {101, OverLimit::head, true, 100},
      {5000, OverLimit::head, true, 100},
  };
  for (const auto& c : cases) {
    std::string bytes(c.file_size, 'x');
    // The repeating alphabet makes position visible: the last 100 of 101 bytes would start with
    // 'b', not 'a', and fail the comparison below.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    write_file(file, bytes);
    auto read = read_regular_file(file, 100, c.over);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->size, c.file_size) << c.file_size;
    EXPECT_EQ(read->over_limit, c.over_limit) << c.file_size;
    EXPECT_EQ(read->bytes, bytes.substr(0, c.bytes_read)) << c.file_size;
  }
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFile) {
  TempHome home;
  const fs::path fifo = home.path() / "pipe";
  testing::make_fifo(fifo);
  expect_error(testing::returns_promptly(fifo, [&] { return read_regular_file(fifo, 100); }),
               "Not a file");
  // The device could supply 100 bytes, so head must not turn the refusal into a cut-off read.
  expect_error(read_regular_file("/dev/zero", 100, OverLimit::head), "Not a file");
  expect_error(read_regular_file(home.path(), 100), "Not a file");
  expect_error(read_regular_file(home.path() / "missing", 100), "No such file or directory");
}

TEST(ReadRegularFile, FollowsLinksToRegularFiles) {
  TempHome home;
  write_file(home.path() / "target.md", "text");
  fs::create_symlink(home.path() / "target.md", home.path() / "link.md");
  auto read = read_regular_file(home.path() / "link.md", 100);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->bytes, "text");
}

TEST(OverwriteRegularFile, ReplacesContentInPlaceAndRefusesOtherObjects) {
  TempHome home;
  const fs::path file = home.path() / "f.md";
  write_file(file, std::string(300, 'o'));
  // The second name shares the inode, so replacing the file by a rename would leave the old text
  // here.
  fs::create_hard_link(file, home.path() / "second-name.md");
  struct stat before;
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // Going from 300 bytes to 7 needs a truncation, or 293 old bytes would remain; then the file
  // grows, and finally empties.
  for (const std::string& content : {std::string("shorter"), std::string(1000, 'l'), std::string()}) {
    ASSERT_TRUE(overwrite_regular_file(AT_FDCWD, file.c_str(), content));
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(testing::read_file(home.path() / "second-name.md"), content);
  }
  ASSERT_TRUE(overwrite_regular_file(AT_FDCWD, (home.path() / "new.md").c_str(), "made"));
  EXPECT_EQ(testing::read_file(home.path() / "new.md"), "made");

  const fs::path fifo = home.path() / "pipe";
  testing::make_fifo(fifo);
  expect_error(testing::returns_promptly(fifo, [&] { return overwrite_regular_file(AT_FDCWD, fifo.c_str(), "x"); }),
               "Not a file");
  // Unlike the read of a directory, this expects the system's own error text.
  expect_error(overwrite_regular_file(AT_FDCWD, home.path().c_str(), "x"), "Is a directory");
  fs::create_symlink(file, home.path() / "link.md");
  expect_error(overwrite_regular_file(AT_FDCWD, (home.path() / "link.md").c_str(), "x", O_NOFOLLOW),
               "Not a file");
}

}  // namespace
}  // namespace penlore
