#include "utils/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "temp_home.h"
#include "utils/name_limit.h"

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
      {"\xEF\xBB\xBF"
       "bom and \xE4\xB8\xAD\xE6\x96\x87 and \xF0\x9F\x98\x80",
       true},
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

TEST(WriteFileAtomically, ReplacesTheFileWholeKeepingItsModeAndLeavesNoTemporaryFile) {
  TempHome home;
  const fs::path dir = home.path() / "notes";
  const fs::path note = dir / "a.md";
  write_file(note, "old text that is longer than the new one\n");
  ASSERT_EQ(chmod(note.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(note.c_str(), &before), 0);

  ASSERT_TRUE(write_file_atomically(note, "new\n").ok());
  EXPECT_EQ(testing::read_file(note), "new\n");
  struct stat after {};
  ASSERT_EQ(stat(note.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // A new file took the old one's place: a crash could only ever have left
  // one of the two whole.
  EXPECT_NE(after.st_ino, before.st_ino);

  // Through a link the target is replaced and the link stays.
  fs::create_symlink("a.md", dir / "link.md");
  ASSERT_TRUE(write_file_atomically(dir / "link.md", "via link\n").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
  EXPECT_EQ(testing::read_file(note), "via link\n");

  // A forced mode, and a new file.
  ASSERT_TRUE(write_file_atomically(dir / "config.toml", "x", 0600, true).ok());
  ASSERT_EQ(stat((dir / "config.toml").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.md", "config.toml", "link.md"}));
  EXPECT_TRUE(is_atomic_write_temp(".a.md.tmp-123-0"));
  EXPECT_FALSE(is_atomic_write_temp("a.md.tmp-123-0"));
  EXPECT_FALSE(write_file_atomically(home.path() / "no/such/dir", "x").ok());
}

TEST(PendingFlush, ReplaceEntryPutsTheFileWholeWithItsModeAndTellsWhatStandsThere) {
  TempHome home;
  const fs::path dir = home.path() / "notes";
  write_file(dir / "old.md", "old text\n");
  write_file(home.path() / "outside.md", "outside\n");
  fs::create_symlink("../outside.md", dir / "link.md");
  PendingFlush pending;
  // Over a file, over a link (replaced, not followed), and a new name.
  for (const auto& [name, mode] : std::vector<std::pair<std::string, mode_t>>{
           {"old.md", 0750}, {"link.md", 0640}, {"new.md", 0600}}) {
    SCOPED_TRACE(name);
    struct stat made {};
    ASSERT_TRUE(pending.replace_entry(dir / name, name + "\n", mode, &made).ok());
    EXPECT_EQ(testing::read_file(dir / name), name + "\n");
    struct stat info {};
    ASSERT_EQ(lstat((dir / name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(made.st_ino, info.st_ino);
    EXPECT_EQ(made.st_size, info.st_size);
    EXPECT_EQ(made.st_mtim.tv_nsec, info.st_mtim.tv_nsec);
    EXPECT_EQ(made.st_ctim.tv_sec, info.st_ctim.tv_sec);
    EXPECT_EQ(made.st_ctim.tv_nsec, info.st_ctim.tv_nsec);
  }
  EXPECT_EQ(testing::read_file(home.path() / "outside.md"), "outside\n");
  ASSERT_TRUE(pending.flush().ok());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.md", "new.md", "old.md"}));
}

// A name as long as the file system holds is replaced like any other: the
// temporary name beside it is cut to fit, and the clean-up of a writer that
// was killed still knows it.
TEST(WriteFileAtomically, ReplacesANameOfTheLongestLengthThroughATemporaryNameThatFits) {
  TempHome home;
  const fs::path dir = home.path() / "notes";
  fs::create_directories(dir);
  const size_t longest = std::min(kCommonNameLimit, name_limit(dir));
  std::string name;
  while (name.size() + 3 <= longest - 3) name += "\xE7\xAC\x94";
  name.append(longest - 3 - name.size(), 'x');
  name += ".md";
  ASSERT_EQ(name.size(), longest);
  const fs::path note = dir / name;

  ASSERT_TRUE(write_file_atomically(note, "one\n").ok());
  PendingFlush pending;
  ASSERT_TRUE(pending.replace_entry(note, "two\n", 0644).ok());
  ASSERT_TRUE(pending.replace_with_link(dir / ("l" + name.substr(1)), name).ok());
  ASSERT_TRUE(pending.flush().ok());
  EXPECT_EQ(testing::read_file(dir / ("l" + name.substr(1))), "two\n");

  // Temporary files of a writer that is gone: this name's, cut, and another
  // file's, which stays.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string tail = ".tmp-" + std::to_string(gone) + "-0";
  const std::string cut(cut_name(name, longest - tail.size() - 1));
  write_file(dir / ("." + cut + tail), "left\n");
  write_file(dir / (".other.md" + tail), "left\n");
  remove_abandoned_temps_of(note);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".other.md" + tail, "l" + name.substr(1), name}));
}

}  // namespace
}  // namespace penlore
