/*
 * Walks a small tree holding files, folders, links and a pipe, and checks which entries the
 * callback is shown and how its answer steers the walk. The fixture builds the tree anew for each
 * test. Directory order is not fixed, so expectations compare sets or counts, never positions.
 */
#include "utils/folder_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

class FolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = home_.path() / "tree";
    testing::write_file(root_ / "a.md", "a");
    testing::write_file(root_ / "sub/b.md", "b");
    testing::write_file(root_ / "sub/deep/c.txt", "c");
    testing::write_file(root_ / "skip/d.md", "d");
    // Covers a link to a file, one to a folder and one to nothing. The pipe made after them is
    // neither file, folder nor link.
    fs::create_symlink(root_ / "a.md", root_ / "sub/to-file.md");
    fs::create_symlink(root_ / "sub", root_ / "to-folder");
    fs::create_symlink(root_ / "missing", root_ / "dangling.md");
    ::mkfifo((root_ / "pipe.md").c_str(), 0600);
  }

  // Every entry shown, as "<relative path> <kind>[ followed-file]".
  std::vector<std::string> walk(const std::function<WalkStep(const FolderEntry&)>& step) {
    std::vector<std::string> seen;
    walk_folder(root_.native(), [&](const FolderEntry& entry) {
      // Indexed by the enum's numeric value, so the names must stay in the order of the entry
      // kinds.
      static const char* kKinds[] = {"file", "folder", "link", "other"};
      // lexically_relative works on the text alone; resolving links would turn "to-folder" into
      // "sub".
      std::string line = fs::path(entry.path).lexically_relative(root_).generic_string() + " " +
                         kKinds[static_cast<int>(entry.kind)];
      if (is_regular_file_followed(entry)) line += " regular";
      seen.push_back(line);
      return step(entry);
    });
    return seen;
  }

  testing::TempHome home_;
  fs::path root_;
};

// Links are shown as links and never entered; a link to a regular file is
// one once followed, a dangling link and a pipe are not.
TEST_F(FolderWalkTest, ShowsEveryEntryWithItsOwnKind) {
  EXPECT_THAT(walk([](const FolderEntry&) { return WalkStep::go_on; }),
              UnorderedElementsAre(
                  "a.md file regular", "sub folder", "sub/b.md file regular", "sub/deep folder",
                  "sub/deep/c.txt file regular", "sub/to-file.md link regular", "skip folder",
                  "skip/d.md file regular", "to-folder link", "dangling.md link", "pipe.md other"));
}

TEST_F(FolderWalkTest, SkippedFolderIsLeftOutAndStopEndsTheWalk) {
  auto seen = walk([](const FolderEntry& entry) {
    return fs::path(entry.path).filename() == "skip" ? WalkStep::skip_folder : WalkStep::go_on;
  });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "skip/d.md file regular"), 0);
  // The tree has 11 entries, and only "skip/d.md" is missing: the skipped folder itself is shown.
  EXPECT_EQ(seen.size(), 10u);

  size_t shown = 0;
  // A stopped walk returns false. The entry that asks for the stop is counted, and nothing is
  // shown after it.
  EXPECT_FALSE(walk_folder(root_.native(), [&](const FolderEntry&) {
    return ++shown == 3 ? WalkStep::stop : WalkStep::go_on;
  }));
  EXPECT_EQ(shown, 3u);
}

// Both walks return true, as a completed one does. A file given as the folder is not shown as an
// entry of itself.
TEST_F(FolderWalkTest, MissingFolderOrAFileShowsNothing) {
  for (const fs::path& dir : {root_ / "none", root_ / "a.md"}) {
    size_t shown = 0;
    EXPECT_TRUE(walk_folder(dir.native(), [&](const FolderEntry&) {
      ++shown;
      return WalkStep::go_on;
    }));
    EXPECT_EQ(shown, 0u) << dir;
  }
}

// A trailing '/' on the folder gives the same paths as none.
TEST_F(FolderWalkTest, PathsAreTheFolderSlashAndTheNames) {
  std::vector<std::string> paths;
  walk_folder((root_ / "sub/deep/").native(), [&](const FolderEntry& entry) {
    paths.push_back(entry.path);
    return WalkStep::go_on;
  });
  // A second slash before "c.txt" would make this string comparison fail.
  EXPECT_THAT(paths, UnorderedElementsAre((root_ / "sub/deep/c.txt").native()));
}

}  // namespace
}  // namespace penlore
