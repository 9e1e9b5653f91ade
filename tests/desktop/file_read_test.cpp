#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "command_call.h"
#include "commands/files/file_read.h"
#include "fifo.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::command_error;
using testing::command_result;

class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_file(root / "notes/manual/a.md", "# A\n\nünïcode\n"); }

  testing::TempHome home;
  fs::path root = home.data_dir();
};

TEST_F(FileReadTest, ReadFileJoinsRelativePathsAndReadsAbsoluteOnes) {
  EXPECT_EQ(command_result("read_file", {{"filePath", "notes/manual/a.md"}}), "# A\n\nünïcode\n");
  testing::write_file(home.path() / "outside.md", "outside\n");
  EXPECT_EQ(command_result("read_file", {{"filePath", (home.path() / "outside.md").string()}}),
            "outside\n");
  EXPECT_EQ(command_error("read_file", {{"filePath", "notes/missing.md"}}),
            "No such file or directory");
}

TEST_F(FileReadTest, FileThatIsNoUtf8TextIsNotATextFile) {
  testing::write_file(root / "clips/bad.md", std::string("ok \xff\xfe bad\n"));
  testing::write_file(root / "notes/scratch/blob.md", std::string("\x89PNG\r\n\x1a\n\0\x01", 10));
  for (const char* path : {"clips/bad.md", "notes/scratch/blob.md"}) {
    EXPECT_EQ(command_error("read_file", {{"filePath", path}}), "Not a text file") << path;
  }
}

TEST_F(FileReadTest, ReadFileBase64EncodesAnyBytes) {
  testing::write_file(root / "imports/p.bin", std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
  EXPECT_EQ(command_result("read_file_base64", {{"filePath", "imports/p.bin"}}),
            "iVBORw0KGgoA/w==");
  EXPECT_EQ(command_error("read_file_base64", {{"filePath", "imports/none.bin"}}),
            "No such file or directory");
}

TEST_F(FileReadTest, ReadsStayInsideAndTakeOnlyBoundedRegularFiles) {
  const fs::path outside = home.path() / "outside";
  testing::write_file(outside / "secret.md", "secret\n");
  testing::write_file(outside / "shot.png", "png");
  fs::create_directory_symlink(outside, root / "notes/out");
  fs::create_symlink(outside / "secret.md", root / "notes/link.md");
  fs::create_symlink("/dev/zero", outside / "zero.png");
  testing::make_fifo(root / "notes/fifo.md");
  testing::make_fifo(outside / "fifo.png");
  // Sparse files one byte over each limit.
  fs::create_directories(root / "imports");
  for (const auto& [name, size] :
       {std::pair{"big.md", kReadFileLimit + 1}, {"big.png", kReadFileBase64Limit + 1}}) {
    testing::write_file(root / "imports" / name, "");
    ASSERT_EQ(::truncate((root / "imports" / name).c_str(), static_cast<off_t>(size)), 0);
  }

  const std::string leave = "Path must not leave the data directory: ";
  const std::string with_nul("notes/manual/a.md\0.png", 22);
  struct Case {
    std::string command;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"read_file", "../outside/secret.md", leave + "../outside/secret.md"},
      {"read_file", "notes/../../outside/secret.md", leave + "notes/../../outside/secret.md"},
      {"read_file", "notes/out/secret.md", leave + "notes/out/secret.md"},
      {"read_file", "notes/link.md", leave + "notes/link.md"},
      {"read_file", with_nul, "Invalid path"},
      {"read_file", "notes/fifo.md", "Not a file"},
      {"read_file", "notes", "Not a file"},
      {"read_file", "/dev/zero", "Not a file"},
      {"read_file", "imports/big.md", "File too large: 67108865 bytes (max 67108864 bytes)"},
      {"read_file_base64", "../outside/shot.png", leave + "../outside/shot.png"},
      {"read_file_base64", "notes/out/shot.png", leave + "notes/out/shot.png"},
      {"read_file_base64", with_nul, "Invalid path"},
      {"read_file_base64", (outside / "secret.md").string(),
       "Only pictures can be read by an absolute path"},
      {"read_file_base64", "/dev/zero", "Only pictures can be read by an absolute path"},
      {"read_file_base64", (outside / "zero.png").string(), "Not a file"},
      {"read_file_base64", (outside / "fifo.png").string(), "Not a file"},
      {"read_file_base64", "imports/big.png",
       "File too large: 52428801 bytes (max 52428800 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.path);
    const std::string error = testing::returns_promptly(root / "notes/fifo.md", [&] {
      return command_error(c.command, {{"filePath", c.path}});
    });
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(command_result("read_file_base64", {{"filePath", (outside / "shot.png").string()}}),
            "cG5n");
}

TEST_F(FileReadTest, ResolveSyncPathStaysInsideTheDataDirectory) {
  const std::string canonical_root = fs::canonical(root).string();
  EXPECT_EQ(command_result("resolve_sync_path", {{"relPath", ""}}), canonical_root);
  EXPECT_EQ(command_result("resolve_sync_path", {{"relPath", "  /notes/manual/a.md \n"}}),
            canonical_root + "/notes/manual/a.md");
  for (const char* bad : {"../outside.md", "notes/../notes/manual/a.md", "a..b.md"}) {
    EXPECT_EQ(command_error("resolve_sync_path", {{"relPath", bad}}), "Invalid path") << bad;
  }
  EXPECT_EQ(command_error("resolve_sync_path", {{"relPath", "notes/missing.md"}}),
            "No such file or directory");

  testing::write_file(home.path() / "secret.md", "secret\n");
  ASSERT_EQ(symlink((home.path() / "secret.md").c_str(), (root / "link.md").c_str()), 0);
  EXPECT_EQ(command_error("resolve_sync_path", {{"relPath", "link.md"}}), "Invalid path");
  // A sibling folder whose name only begins like the data directory's.
  fs::create_directories(home.path() / ".penlore-other");
  ASSERT_EQ(symlink((home.path() / ".penlore-other").c_str(), (root / "sib").c_str()), 0);
  EXPECT_EQ(command_error("resolve_sync_path", {{"relPath", "sib"}}), "Invalid path");
  // A link that stays inside is answered with its target.
  ASSERT_EQ(symlink("notes/manual/a.md", (root / "inner.md").c_str()), 0);
  EXPECT_EQ(command_result("resolve_sync_path", {{"relPath", "inner.md"}}),
            canonical_root + "/notes/manual/a.md");
}

TEST_F(FileReadTest, ResolveSyncPathWithoutDataDirectory) {
  fs::remove_all(root);
  EXPECT_EQ(command_error("resolve_sync_path", {{"relPath", ""}}), "No such file or directory");
}

}  // namespace
}  // namespace penlore
