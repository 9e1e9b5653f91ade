// Every command that reads a file of the data directory reads only the data
// directory's own files: a hard link to a file outside, a link to /dev/zero
// or out of the directory, and a FIFO are never read, whatever command
// meets them, and none of them holds a command up.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "command_call.h"
#include "lib/json.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::command_error;
using testing::command_result;

class DataDirReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(root / "notes/manual/own.md", "# Own note\n\nOwn words\n");
    testing::write_file(home.path() / "outside.md", "# Outside heading\n\n" + std::string(kSecret) + "\n");
    fs::create_hard_link(home.path() / "outside.md", root / "notes/manual/hard.md");
    fs::create_symlink("../../../outside.md", root / "notes/manual/link.md");
    fs::create_symlink("/dev/zero", root / "notes/manual/zero.md");
    ASSERT_EQ(::mkfifo((root / "notes/manual/fifo.md").c_str(), 0600), 0);
  }

  static constexpr const char* kSecret = "words-from-outside";
  testing::TempHome home;
  fs::path root = home.data_dir();
};

TEST_F(DataDirReadsTest, ReadFileRefusesEveryFileThatIsNotTheDataDirectorysOwn) {
  EXPECT_EQ(command_error("read_file", {{"filePath", "notes/manual/hard.md"}}),
            "File has more than one hard link");
  EXPECT_EQ(command_error("read_file", {{"filePath", "notes/manual/zero.md"}}),
            "Path must not leave the data directory: notes/manual/zero.md");
  EXPECT_EQ(command_error("read_file", {{"filePath", "notes/manual/fifo.md"}}), "Not a file");
  EXPECT_EQ(command_result("read_file", {{"filePath", "notes/manual/own.md"}}),
            "# Own note\n\nOwn words\n");
}

TEST_F(DataDirReadsTest, ListingsAndRecentActivityShowNothingOfThem) {
  for (const Json& answer : {command_result("list_files", {{"folder", "notes/manual"}}),
                             command_result("list_files_page", {{"folder", "notes/manual"}}),
                             command_result("get_recent_activity")}) {
    const std::string text = json_text(answer);
    EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    EXPECT_EQ(text.find("Outside heading"), std::string::npos) << text;
    EXPECT_NE(text.find("Own note"), std::string::npos) << text;
  }
}

TEST_F(DataDirReadsTest, AFavoriteOfAHardLinkIsShownMissingAndItsContentRefused) {
  for (const char* path : {"notes/manual/hard.md", "notes/manual/own.md"}) {
    ASSERT_EQ(command_result("set_favorite", {{"relPath", path}, {"favorited", true}}), true);
  }
  const Json list = command_result("list_favorites");
  ASSERT_EQ(list.size(), 2u);
  for (const Json& item : list) {
    const bool own = item["rel_path"] == "notes/manual/own.md";
    EXPECT_EQ(item["exists"], own) << item.dump();
    EXPECT_EQ(item.dump().find(kSecret), std::string::npos) << item.dump();
    EXPECT_EQ(item["title"] == "Outside heading", false) << item.dump();
    if (!own) {
      EXPECT_EQ(command_error("read_favorite_content", {{"targetId", item["target_id"]}}),
                "File has more than one hard link");
    }
  }
}

}  // namespace
}  // namespace penlore
