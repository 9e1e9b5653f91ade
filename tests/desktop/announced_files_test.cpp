#include "lib/announced_files.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;

class AnnouncedFilesTest : public ::testing::Test {
 protected:
  TempHome home;
  fs::path clip = home.path() / "clip.md";
};

TEST_F(AnnouncedFilesTest, AClaimCoversTheProducersWriteUntilTheFileChanges) {
  EXPECT_FALSE(is_announced_change(clip, false)) << "an unclaimed path";
  claim_announced_file(clip);
  EXPECT_TRUE(is_announced_change(clip, false)) << "still being written";
  write_file(clip, "the clip");
  seal_announced_file(clip);
  // Every event of the write, however late it is handled.
  EXPECT_TRUE(is_announced_change(clip, false));
  EXPECT_TRUE(is_announced_change(clip, false));

  write_file(clip, "edited by someone else");
  EXPECT_FALSE(is_announced_change(clip, false));
  // The claim is spent: writing the sealed text back is a change like any.
  write_file(clip, "the clip");
  EXPECT_FALSE(is_announced_change(clip, false));
}

TEST_F(AnnouncedFilesTest, RemovalsAndFolders) {
  // A sealed file removed by someone else is announced.
  claim_announced_file(clip);
  write_file(clip, "x");
  seal_announced_file(clip);
  fs::remove(clip);
  EXPECT_FALSE(is_announced_change(clip, true));

  // The producer's own removal, while the file is gone.
  write_file(clip, "duplicate");
  claim_announced_removal(clip);
  fs::remove(clip);
  EXPECT_TRUE(is_announced_change(clip, true));
  // A file made again at that path is someone else's.
  write_file(clip, "new");
  EXPECT_FALSE(is_announced_change(clip, false));

  // A folder is known by its inode, whatever is put into it.
  const fs::path day = home.path() / "2024-05-01";
  claim_announced_file(day);
  fs::create_directory(day);
  seal_announced_file(day);
  write_file(day / "a.md", "a");
  EXPECT_TRUE(is_announced_change(day, false));

  // A failed write gives its claim back.
  const fs::path failed = home.path() / "failed.md";
  claim_announced_file(failed);
  release_announced_file(failed);
  EXPECT_FALSE(is_announced_change(failed, false));
}

TEST_F(AnnouncedFilesTest, OnlyTheNewestClaimsAreKept) {
  for (std::size_t i = 0; i <= kMaxAnnouncedFiles; ++i) {
    claim_announced_file(home.path() / std::to_string(i));
  }
  EXPECT_FALSE(is_announced_change(home.path() / "0", false));
  EXPECT_TRUE(is_announced_change(home.path() / "1", false));
  EXPECT_TRUE(is_announced_change(home.path() / std::to_string(kMaxAnnouncedFiles), false));
}

}  // namespace
}  // namespace penlore
