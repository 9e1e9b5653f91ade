/*
 * Checks the data directory's file layer on real temporary folders: where the directory lies, how
 * its layout is made, how relative paths are checked and joined, and how files are written and
 * walked. A write takes a path relative to the root and must refuse one that leaves it, by its
 * text or through a symbolic link. Failures come back as a status or result with a message, so the
 * tests look at both the message and what is left on disk.
 */
#include "storage/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

TEST(SyncDir, IsHomeJoinedWithPenloreWithoutCreatingIt) {
  TempHome home;
  EXPECT_EQ(sync_dir(), home.path() / ".penlore");
  // Asking for the path must have no side effect; making the folders is left to create_layout.
  EXPECT_FALSE(fs::exists(sync_dir()));
}

TEST(CreateLayout, CreatesMissingRootFoldersAndGitignore) {
  TempHome home;
  // The parent "nested" does not exist either, so missing parents have to be created too.
  const fs::path root = home.path() / "nested" / ".penlore";
  ASSERT_TRUE(create_layout(root).ok());
  for (const char* folder :
       {"conversations", "favorites/items", "notes/manual", "notes/scratch", ".metadata"}) {
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  }
  EXPECT_EQ(read_file(root / ".gitignore"), ".metadata/\n.ssh/\n.backups/\neditor-anonymous/\n");
  // Masking with perms::all leaves the nine permission bits, which must be exactly 0700: the owner
  // alone gets in.
  EXPECT_EQ(fs::status(root / ".metadata").permissions() & fs::perms::all, fs::perms::owner_all);
}

// The layout may be created again over a directory in use. The .gitignore is put back to its fixed
// content, so the custom "*.tmp" line is lost, while documents stay as they are.
TEST(CreateLayout, OnExistingRepositoryRestoresGitignoreAndKeepsFiles) {
  TempHome home;
  const fs::path root = home.data_dir();
  ASSERT_TRUE(create_layout(root).ok());
  write_file(root / ".gitignore", "*.tmp\n");
  write_file(root / "notes/manual/a.md", "keep");
  ASSERT_TRUE(create_layout(root).ok());
  EXPECT_EQ(read_file(root / ".gitignore"), ".metadata/\n.ssh/\n.backups/\neditor-anonymous/\n");
  EXPECT_EQ(read_file(root / "notes/manual/a.md"), "keep");
}

// Relies on the order of creation: "conversations" comes before "notes" and is already there when
// the file named "notes" stops the run, and .gitignore is written after the folders. A failed run
// therefore leaves a partial layout behind.
TEST(CreateLayout, StopsAtFirstErrorWithoutWritingGitignore) {
  TempHome home;
  const fs::path root = home.data_dir();
  write_file(root / "notes", "a file where a folder belongs");
  auto status = create_layout(root);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Not a directory");
  EXPECT_TRUE(fs::is_directory(root / "conversations"));
  EXPECT_FALSE(fs::exists(root / ".gitignore"));
}

// Backslashes become slashes, and the path is not normalised otherwise, so "./" stays in the
// result. Dots within a name, as in "a..b", do not count as a parent step.
TEST(JoinDataPath, AcceptsRelativePathsInside) {
  const fs::path root = "/data";
  struct Case {
    const char* rel;
    const char* expected;
  } cases[] = {
      {"notes/manual/a.md", "/data/notes/manual/a.md"},
      {"notes\\scratch\\b.md", "/data/notes/scratch/b.md"},
      {"./conversations/x.md", "/data/./conversations/x.md"},
      {"a..b/c...md", "/data/a..b/c...md"},
  };
  for (const auto& c : cases) {
    auto joined = join_data_path(root, c.rel);
    ASSERT_TRUE(joined.ok()) << c.rel << ": " << joined.error();
    EXPECT_EQ(joined->string(), c.expected);
  }
}

// Backslashes are converted before the checks, so "\etc\passwd" is refused as absolute and the
// message shows it with slashes. A ".." component is refused even where the path would end at the
// root itself, as "notes/.." does.
TEST(JoinDataPath, RefusesPathsThatLeaveTheDataDirectory) {
  struct Case {
    const char* rel;
    const char* error;
  } cases[] = {
      {"/etc/passwd", "Path must be relative to the data directory: /etc/passwd"},
      {"\\etc\\passwd", "Path must be relative to the data directory: /etc/passwd"},
      {"../outside.md", "Path must not leave the data directory: ../outside.md"},
      {"notes/../../x", "Path must not leave the data directory: notes/../../x"},
      {"notes\\..\\..\\x", "Path must not leave the data directory: notes/../../x"},
      {"notes/..", "Path must not leave the data directory: notes/.."},
      {"", "Empty path inside the data directory"},
  };
  for (const auto& c : cases) {
    auto joined = join_data_path("/data", c.rel);
    ASSERT_FALSE(joined.ok()) << c.rel;
    EXPECT_EQ(joined.error(), c.error);
  }
}

// The rows share one root and run in order: the first creates the dated folders, the second
// replaces that same file with shorter content. Bytes are kept exactly, including "\r\n", a
// leading byte order mark and an empty content.
TEST(WriteDataFile, CreatesMissingFoldersAndReplacesContent) {
  TempHome home;
  const fs::path root = home.data_dir();
  struct Case {
    const char* rel;
    const char* content;
  } cases[] = {
      {"conversations/2024/05/session.md", "first\r\nline"},
      {"conversations/2024/05/session.md", "second"},
      {"empty.md", ""},
      {"notes/\xE4\xB8\xAD.md", "\xEF\xBB\xBFwith bom"},
  };
  for (const auto& c : cases) {
    auto path = write_data_file(root, c.rel, c.content);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, root / c.rel);
    EXPECT_EQ(read_file(*path), c.content);
  }
}

TEST(WriteDataFile, RefusesEscapingPathAndWritesNothing) {
  TempHome home;
  auto path = write_data_file(home.data_dir(), "../escape.md", "x");
  ASSERT_FALSE(path.ok());
  EXPECT_FALSE(fs::exists(home.path() / "escape.md"));
}

// The path texts here look harmless, so the links have to be examined on disk. Folder links and
// file links are both covered.
TEST(WriteDataFile, WritesNothingThroughALinkThatLeadsOut) {
  TempHome home;
  const fs::path root = home.data_dir();
  const fs::path outside = home.path() / "outside";
  write_file(outside / "victim.md", "keep");
  write_file(root / "notes/a.md", "a");
  fs::create_directory_symlink(outside, root / "conversations");
  fs::create_symlink(outside / "victim.md", root / "notes/link.md");
  // The target does not exist yet; a plain open for writing would follow the link and create it
  // outside.
  fs::create_symlink(outside / "new.md", root / "notes/dangling.md");
  // A relative target is resolved from the link's own folder, so this leads to .git directly under
  // the root. The write must fail there too, without creating that folder.
  fs::create_symlink("../.git", root / "notes/git");
  for (const char* rel : {"conversations/2024/05/s.md", "conversations/victim.md", "notes/link.md",
                          "notes/dangling.md", "notes/git/config"}) {
    SCOPED_TRACE(rel);
    auto path = write_data_file(root, rel, "x");
    EXPECT_FALSE(path.ok());
  }
  EXPECT_EQ(read_file(outside / "victim.md"), "keep");
  // Refusal has to come before missing folders are made, or "2024" would appear on the far side of
  // the link.
  EXPECT_FALSE(fs::exists(outside / "2024"));
  EXPECT_FALSE(fs::exists(outside / "new.md"));
  EXPECT_FALSE(fs::exists(root / ".git"));
  // A link that stays inside is written through.
  fs::create_symlink("a.md", root / "notes/alias.md");
  auto alias = write_data_file(root, "notes/alias.md", "b");
  ASSERT_TRUE(alias.ok()) << alias.error();
  EXPECT_EQ(read_file(root / "notes/a.md"), "b");
}

// "clips" is a file, so no folder can be made there; the caller gets the system's own error text.
TEST(WriteDataFile, ReportsOperatingSystemError) {
  TempHome home;
  write_file(home.data_dir() / "clips", "file");
  auto path = write_data_file(home.data_dir(), "clips/a.md", "x");
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "Not a directory");
}

TEST(WalkFiles, VisitsRegularFilesRecursivelyWithoutFollowingLinks) {
  TempHome home;
  const fs::path root = home.path() / "walk";
  write_file(root / "a.md", "");
  write_file(root / "sub/deeper/b.md", "");
  write_file(home.path() / "outside/c.md", "");
  fs::create_directory_symlink(home.path() / "outside", root / "linked-dir");
  fs::create_symlink(home.path() / "outside/c.md", root / "linked.md");
  std::vector<std::string> seen;
  auto status = walk_files(root, [&](const fs::path& p) {
    seen.push_back(fs::relative(p, root).string());
    return ok_status();
  });
  ASSERT_TRUE(status.ok());
  // Directory order is not fixed, so the paths are sorted before they are compared.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"a.md", "sub/deeper/b.md"}));
  // A missing folder counts as an empty one, not as an error.
  EXPECT_TRUE(
      walk_files(home.path() / "missing", [](const fs::path&) { return ok_status(); }).ok());
}

// The callback fails on whichever file comes first, so one call proves the stop without relying on
// directory order. Its message reaches the caller unchanged.
TEST(WalkFiles, StopsAtFirstError) {
  TempHome home;
  write_file(home.path() / "w/a.md", "");
  write_file(home.path() / "w/b.md", "");
  int calls = 0;
  auto status = walk_files(home.path() / "w", [&](const fs::path&) {
    ++calls;
    return Status(make_error("boom"));
  });
  EXPECT_EQ(status.error(), "boom");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace penlore
