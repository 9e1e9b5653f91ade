// Installing and removing the CLAUDE.md block in a real file under a
// temporary HOME.
#include "inject/claude_md.h"

#include <gtest/gtest.h>

#include "inject/marked_block.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class ClaudeMdTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path claude_md = home.path() / ".claude" / "CLAUDE.md";
  std::string dir = home.data_dir().string();
  std::string block_en = build_claude_md_block(dir, false);
  std::string block_zh = build_claude_md_block(dir, true);
};

TEST_F(ClaudeMdTest, MissingFileAndFolderGetTheBlockAlone) {
  ASSERT_TRUE(install_claude_md_block(claude_md, dir, false).ok());
  EXPECT_EQ(read_file(claude_md), block_en);
  EXPECT_TRUE(block_en.starts_with(kBlockStartMarker));
  EXPECT_TRUE(block_en.ends_with(kBlockEndMarker));
}

TEST_F(ClaudeMdTest, KeepsUserTextInstallsOnceAndRemovesCleanly) {
  const std::string user = "# My rules\n\nBe brief.\n";
  write_file(claude_md, user);

  ASSERT_TRUE(install_claude_md_block(claude_md, dir, false).ok());
  EXPECT_EQ(read_file(claude_md), "# My rules\n\nBe brief.\n\n" + block_en);

  // A second install, in the other language, replaces the block.
  ASSERT_TRUE(install_claude_md_block(claude_md, dir, true).ok());
  EXPECT_EQ(read_file(claude_md), "# My rules\n\nBe brief.\n\n" + block_zh);

  ASSERT_TRUE(remove_claude_md_block(claude_md).ok());
  EXPECT_EQ(read_file(claude_md), "# My rules\n\nBe brief.");
}

TEST_F(ClaudeMdTest, TextAroundAnOldBlockStaysAndTheBlockMovesToTheEnd) {
  write_file(claude_md, "above\n\n" + block_zh + "\n\nbelow\n");
  ASSERT_TRUE(install_claude_md_block(claude_md, dir, false).ok());
  EXPECT_EQ(read_file(claude_md), "above\n\nbelow\n\n" + block_en);
}

TEST_F(ClaudeMdTest, OnlyAnOldBlockLeavesNoBlankLinesBeforeTheNewOne) {
  write_file(claude_md, "\n\n" + block_en + "\n");
  ASSERT_TRUE(install_claude_md_block(claude_md, dir, false).ok());
  EXPECT_EQ(read_file(claude_md), block_en);
}

TEST_F(ClaudeMdTest, WhiteSpaceOnlyTextKeepsTheBlankLineBeforeTheBlock) {
  // Only an empty remainder gives the block alone.
  write_file(claude_md, " \n\n");
  ASSERT_TRUE(install_claude_md_block(claude_md, dir, false).ok());
  EXPECT_EQ(read_file(claude_md), "\n\n" + block_en);
}

TEST_F(ClaudeMdTest, AnUnclosedStartMarkerIsKeptAndTheBlockAppended) {
  const std::string text = "notes\n" + std::string(kBlockStartMarker) + "\nmine\n";
  write_file(claude_md, text);
  ASSERT_TRUE(install_claude_md_block(claude_md, dir, false).ok());
  EXPECT_EQ(read_file(claude_md), "notes\n" + std::string(kBlockStartMarker) + "\nmine\n\n" +
                                      block_en);
}

TEST_F(ClaudeMdTest, RemovalRewritesAFileWithoutMarkersAndSkipsAMissingOne) {
  write_file(claude_md, "plain \n");
  ASSERT_TRUE(remove_claude_md_block(claude_md).ok());
  EXPECT_EQ(read_file(claude_md), "plain \n");

  const fs::path missing = home.path() / "nowhere" / "CLAUDE.md";
  ASSERT_TRUE(remove_claude_md_block(missing).ok());
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(ClaudeMdTest, ReadFailuresLeaveTheFileAsItWas) {
  const std::string invalid = "caf\xe9\n";  // Latin-1, not UTF-8
  write_file(claude_md, invalid);
  auto installed = install_claude_md_block(claude_md, dir, false);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "stream did not contain valid UTF-8");
  EXPECT_FALSE(remove_claude_md_block(claude_md).ok());
  EXPECT_EQ(read_file(claude_md), invalid);

  fs::create_directories(home.path() / "dir.md");
  EXPECT_FALSE(install_claude_md_block(home.path() / "dir.md", dir, false).ok());
}

}  // namespace
}  // namespace penlore
