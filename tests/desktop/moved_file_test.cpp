// Where a note went that is gone from its path: the one other file of its
// folder that holds the text it had; none for copies, for a text changed
// since, in another folder, and while the note is still there; found also
// while another file of the folder cannot be read.
#include "commands/files/moved_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "file_modes_honoured.h"
#include "storage/files/files.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

TEST(FindMovedFile, NamesTheOneFileOfTheFolderThatHoldsTheText) {
  testing::TempHome home;
  const fs::path root = home.data_dir();
  ASSERT_TRUE(create_layout(root));
  const std::string plan = "---\ntitle: Plan\n---\n\n# Plan\n";
  const std::string todo = "# Todo\n";
  write_file(root / "notes/manual/2024/Plan.md", plan);
  write_file(root / "notes/manual/Todo.md", todo);
  write_file(root / "notes/manual/Todo copy.md", todo);
  write_file(root / "clips/Plan.md", plan);
  write_file(root / "notes/manual/Kept.md", "still here");

  const struct {
    const char* path;
    std::string text;
    std::optional<std::string> found;
  } cases[] = {
      {"notes/manual/Plan.md", plan, "notes/manual/2024/Plan.md"},
      {"notes/manual/Plan.md", plan + "edited since", std::nullopt},
      {"notes/manual/Todo old.md", todo,
       std::nullopt},  // two copies: which one is the note cannot be told
      {"notes/manual/Kept.md", "still here", std::nullopt},
      {"/elsewhere/Plan.md", plan, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto found = find_moved_file(root, c.path, c.text);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, c.found);
  }
}

TEST(FindMovedFile, FindsTheMoveWhileAnotherFileOfTheFolderCannotBeRead) {
  testing::honour_file_modes();
  testing::TempHome home;
  const fs::path root = home.data_dir();
  ASSERT_TRUE(create_layout(root));
  const std::string plan = "---\ntitle: Plan\n---\n\n# Plan\n";
  write_file(root / "notes/manual/A neighbour.md", "# A neighbour\n");
  write_file(root / "notes/manual/Plan, moved.md", plan);
  write_file(root / "notes/manual/Same size.md", std::string(plan.size(), 'x'));
  ASSERT_EQ(::chmod((root / "notes/manual/A neighbour.md").c_str(), 0), 0);
  ASSERT_EQ(::chmod((root / "notes/manual/Same size.md").c_str(), 0), 0);

  auto found = find_moved_file(root, "notes/manual/Plan.md", plan);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "notes/manual/Plan, moved.md");
}

}  // namespace
}  // namespace penlore
