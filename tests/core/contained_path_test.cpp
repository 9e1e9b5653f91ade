/*
 * Checks how paths under the data directory are accepted and how new files get their names.
 * resolve_contained_path is run against real folders and symbolic links, because its answer
 * depends on where a link leads as well as on the text of the path. write_new_file is then called
 * repeatedly on the same folder, so that names already taken steer the later ones. Refusals are
 * compared whole, with the path quoted as the caller gave it.
 */
#include "storage/files/contained_path.h"

#include <gtest/gtest.h>

#include "storage/files/new_file.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// A link is judged by its target: `inner.md` leads back inside and passes, `link.md` leads outside
// and fails.
TEST(ContainedPathTest, AcceptsPathsInsideAndRefusesEverythingElse) {
  TempHome home;
  const fs::path root = home.data_dir();
  testing::write_file(root / "notes/a.md", "a");
  testing::write_file(home.path() / "outside/secret.md", "s");
  fs::create_directory_symlink(home.path() / "outside", root / "notes/out");
  fs::create_symlink(home.path() / "outside/secret.md", root / "notes/link.md");
  fs::create_symlink(root / "notes/a.md", root / "notes/inner.md");

  // A backslash separates folders as a slash does, and the file need not exist yet, so the same
  // call serves for creating one.
  for (const char* ok :
       {"notes/a.md", "notes\\a.md", "notes/new.md", "notes/inner.md", "./notes/a.md"}) {
    auto path = resolve_contained_path(root, ok);
    EXPECT_TRUE(path) << ok << ": " << (path ? "" : path.error());
  }
  // Depth is what counts for `..`: `notes/../../x.md` goes one down and two up, ending above the
  // root. An empty component, even after a trailing slash, is invalid. `notes/out/new.md` does not
  // exist, so the link in its existing part has to be followed to refuse it. The root itself is no
  // path inside.
  const std::pair<const char*, const char*> refused[] = {
      {"/etc/passwd", "Path must be relative to the data directory: /etc/passwd"},
      {"../x.md", "Path must not leave the data directory: ../x.md"},
      {"notes/../../x.md", "Path must not leave the data directory: notes/../../x.md"},
      {"", "Empty path inside the data directory"},
      {"notes//a.md", "Invalid path inside the data directory: notes//a.md"},
      {"notes/", "Invalid path inside the data directory: notes/"},
      {"notes/out/secret.md", "Path must not leave the data directory: notes/out/secret.md"},
      {"notes/out/new.md", "Path must not leave the data directory: notes/out/new.md"},
      {"notes/link.md", "Path must not leave the data directory: notes/link.md"},
      {".", "Path must not leave the data directory: ."},
  };
  for (const auto& [rel, text] : refused) {
    auto path = resolve_contained_path(root, rel);
    ASSERT_FALSE(path) << rel;
    EXPECT_EQ(path.error(), text);
  }
}

TEST(ContainedPathTest, ChangesRefuseTheRepositorysOwnFiles) {
  TempHome home;
  const fs::path root = home.data_dir();
  testing::write_file(root / ".git/config", "c");
  testing::write_file(root / ".metadata/config.toml", "t");
  fs::create_directories(root / "notes");
  fs::create_directory_symlink(root / ".git", root / "notes/g");
  // A relative target is resolved from the folder that holds the link, so this one leads from
  // `notes` to the root's `.metadata`.
  fs::create_directory_symlink("../.metadata", root / "notes/m");

  // `.git` is reserved at any depth, `.metadata` and `.gitignore` at the root. The rule applies
  // after `./` is dropped and links are followed, so `notes/g/config` counts as `.git/config`.
  for (const char* rel :
       {".git/config", ".git", "notes/.git/x.md", ".metadata/config.toml", ".metadata",
        ".gitignore", "./.gitignore", "notes/g/config", "notes/m/new.md"}) {
    auto changed = resolve_contained_path(root, rel);
    ASSERT_FALSE(changed) << rel;
    EXPECT_EQ(changed.error(),
              std::string("Path is reserved for the repository's own files: ") + rel);
    // Reading them is no change.
    EXPECT_TRUE(resolve_contained_path(root, rel, PathUse::read)) << rel;
  }
  // Near misses stay writable: a name must match a whole component, so `x.git` and `.github` are
  // ordinary folders.
  for (const char* rel : {"notes/.gitignore", "notes/.metadata/x.md", ".gitattributes",
                          ".github/a.md", "notes/x.git/a.md"}) {
    auto changed = resolve_contained_path(root, rel);
    EXPECT_TRUE(changed) << rel << ": " << (changed ? "" : changed.error());
  }
}

// The root has to be resolved like the path below it; a resolved file compared with the unresolved
// link would seem to lie outside.
TEST(ContainedPathTest, RootReachedThroughALinkStillContainsItsFiles) {
  TempHome home;
  testing::write_file(home.path() / "real/notes/a.md", "a");
  fs::create_directory_symlink(home.path() / "real", home.data_dir());
  EXPECT_TRUE(resolve_contained_path(home.data_dir(), "notes/a.md"));
}

TEST(NewFileTest, NumbersTakenNamesAndNeverReplaces) {
  TempHome home;
  const fs::path dir = home.path() / "a/b";
  // The order of the rows matters, as each write takes a name that the next may collide with. The
  // number goes before the last extension, giving `c.tar-1.gz`, and a leading dot starts no
  // extension, giving `.env-1`.
  const std::pair<const char*, const char*> expected[] = {
      {"shot.png", "shot.png"},   {"shot.png", "shot-1.png"}, {"shot.png", "shot-2.png"},
      {".env", ".env"},           {".env", ".env-1"},         {"c.tar.gz", "c.tar.gz"},
      {"c.tar.gz", "c.tar-1.gz"},
  };
  int n = 0;
  for (const auto& [name, used] : expected) {
    auto written = write_new_file(dir, name, std::to_string(n));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, used);
    EXPECT_EQ(testing::read_file(dir / used), std::to_string(n));
    ++n;
  }
  // The first file still holds its own text after two more writes asked for its name.
  EXPECT_EQ(testing::read_file(dir / "shot.png"), "0");
}

TEST(NewFileTest, ANumberedCopyNeverTakesTheNameItself) {
  TempHome home;
  const fs::path dir = home.path() / "notes";
  // The name is free and still passed over; a taken number is passed over too.
  testing::write_file(dir / "plan-1.md", "taken");
  // The name used can differ from the one asked for, so a caller has to go by the returned one.
  auto first = write_new_file(dir, "plan.md", "copy", NameChoice::numbered_only);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "plan-2.md");
  EXPECT_FALSE(fs::exists(dir / "plan.md"));
  EXPECT_EQ(testing::read_file(dir / "plan-1.md"), "taken");
  EXPECT_EQ(testing::read_file(dir / "plan-2.md"), "copy");
}

}  // namespace
}  // namespace penlore
