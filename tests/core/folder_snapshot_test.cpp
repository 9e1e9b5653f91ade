/*
 * Takes one snapshot of a small tree and checks what it can answer afterwards. A predicate chooses
 * the folders to enter; lookups then tell an entry that is absent from one whose folder was never
 * listed.
 */
#include "utils/folder_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_modes_honoured.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

// A null listing gives an empty vector, so a missing folder fails the comparison instead of
// crashing. Entries keep the snapshot's order, which the expectations need to be sorted by name.
std::vector<std::string> names(const std::vector<FolderSnapshot::Entry>* entries) {
  std::vector<std::string> out;
  if (entries) {
    for (const auto& entry : *entries) out.push_back(entry.name);
  }
  return out;
}

// The folders entered are listed with every entry's own metadata (a link as
// a link), never through a link; a folder not entered, or not readable, is
// known as not listed.
TEST(FolderSnapshot, ListsTheFoldersItEntersWithTheirEntriesMetadata) {
  // Mode 0 on "closed" blocks only a process bound by permission bits, which root normally is not.
  testing::honour_file_modes();
  testing::TempHome home;
  const fs::path root = home.path() / "tree";
  testing::write_file(root / "a.md", "a");
  testing::write_file(root / "sub/b.md", "bb");
  testing::write_file(root / "sub/deep/c.txt", "c");
  testing::write_file(root / "skip/d.md", "d");
  testing::write_file(root / "closed/e.md", "e");
  fs::create_symlink(root / "sub", root / "to-folder");
  ::chmod((root / "closed").c_str(), 0);

  const FolderSnapshot walk =
      FolderSnapshot::take(root.native(), [](std::string_view rel) { return rel != "skip"; });
  ::chmod((root / "closed").c_str(), 0700);

  EXPECT_EQ(names(walk.folder("")),
            (std::vector<std::string>{"a.md", "closed", "skip", "sub", "to-folder"}));
  EXPECT_EQ(names(walk.folder("sub")), (std::vector<std::string>{"b.md", "deep"}));
  EXPECT_EQ(names(walk.folder("sub/deep")), (std::vector<std::string>{"c.txt"}));
  for (const char* unlisted : {"skip", "closed", "to-folder"}) {
    EXPECT_EQ(walk.folder(unlisted), nullptr) << unlisted;
  }

  // lstat describes the entry itself, as the snapshot does, so the inode numbers can be compared.
  struct stat b;
  ASSERT_EQ(::lstat((root / "sub/b.md").c_str(), &b), 0);
  bool listed = false;
  const FolderSnapshot::Entry* entry = walk.at("sub/b.md", &listed);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(listed);
  EXPECT_EQ(entry->info.st_ino, b.st_ino);
  EXPECT_EQ(entry->info.st_size, 2);
  ASSERT_NE(walk.at("to-folder"), nullptr);
  EXPECT_TRUE(S_ISLNK(walk.at("to-folder")->info.st_mode));

  // Null with listed true means the folder was read and has no such name; with listed false, as
  // for "skip/d.md", nothing is known.
  EXPECT_EQ(walk.at("sub/none.md", &listed), nullptr);
  EXPECT_TRUE(listed);
  EXPECT_EQ(walk.at("skip/d.md", &listed), nullptr);
  EXPECT_FALSE(listed);
  // The root, "sub" and "sub/deep".
  EXPECT_EQ(walk.listed_folders().size(), 3u);
}

}  // namespace
}  // namespace penlore
