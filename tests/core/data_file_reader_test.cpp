// Reading a file of the data directory that a walk listed: with the inode
// the listing gave, the file is taken at its one `fstat` when it is still
// that file; anything that took its place since (a link out, another file,
// a second name) gets every check the reader makes.
#include "storage/files/data_file_read.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "temp_home.h"
#include "utils/folder_walk.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// The inode the walk of `dir` lists `name` with.
uint64_t listed_inode(const fs::path& dir, const std::string& name) {
  uint64_t inode = 0;
  walk_folder(dir.native(), [&](const FolderEntry& entry) {
    if (fs::path(entry.path).filename() == name) inode = entry.inode;
    return WalkStep::go_on;
  });
  return inode;
}

TEST(DataFileReaderTest, AListedFileIsReadOnlyWhileItIsTheDataDirectorysOwn) {
  testing::TempHome home;
  const fs::path root = home.data_dir();
  const fs::path notes = root / "notes/manual";
  write_file(home.path() / "outside.md", "outside words");
  struct Case {
    const char* what;
    std::function<void(const fs::path& file)> after_listing;
    const char* answer;  // the text read, or the error
  };
  const Case cases[] = {
      {"the file listed", [](const fs::path&) {}, "own words"},
      {"replaced by another file",
       [](const fs::path& file) {
         fs::remove(file);
         write_file(file, "new words");
       },
       "new words"},
      {"replaced by a link out",
       [&](const fs::path& file) {
         fs::remove(file);
         fs::create_symlink(home.path() / "outside.md", file);
       },
       "File lies outside the data directory"},
      {"given a second name outside",
       [&](const fs::path& file) { fs::create_hard_link(file, home.path() / "second.md"); },
       "File has more than one hard link"},
      {"replaced by a folder",
       [](const fs::path& file) {
         fs::remove(file);
         fs::create_directory(file);
       },
       "Not a file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "n" + std::to_string(++n) + ".md";
    write_file(notes / name, "own words");
    const uint64_t inode = listed_inode(notes, name);
    ASSERT_NE(inode, 0u);
    c.after_listing(notes / name);
    const DataFileReader reader(root);
    std::string buffer;
    struct stat info;
    auto read = reader.read_listed_into((notes / name).string(), inode, buffer, info);
    // The reader without the listing answers the same.
    auto checked = reader.read_into((notes / name).string(), buffer, info);
    EXPECT_EQ(read ? std::string(*read) : read.error(), c.answer);
    EXPECT_EQ(checked ? std::string(*checked) : checked.error(), c.answer);
    fs::remove(home.path() / "second.md");
  }
}

}  // namespace
}  // namespace penlore
