#include "sync/commit/timestamp_pass.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "storage/files/notes.h"
#include "sync/commit_sync.h"
#include "sync/git/git2_handles.h"
#include "temp_home.h"
#include "utils/datetime.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using ::testing::UnorderedElementsAre;

class TimestampPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
    ASSERT_TRUE(create_layout(repo).ok());
  }
  void git(const std::string& args) {
    ASSERT_EQ(testing::run_shell("git -C " + sh_quote(repo) + " " + args + " >/dev/null 2>&1"), 0)
        << args;
  }
  void write(const std::string& rel, const std::string& text) {
    testing::write_file(repo / rel, text);
  }

  // What the commit's status finds changed, and the pass over it.
  std::vector<WorkingChange> changes() {
    auto opened = git2_open(repo.string());
    EXPECT_TRUE(opened.ok()) << opened.error();
    if (!opened) return {};
    auto found = working_tree_changes(opened->get());
    EXPECT_TRUE(found.ok()) << found.error();
    return found ? *found : std::vector<WorkingChange>();
  }
  Result<uint32_t> fill_changed() { return fill_changed_today_timestamps(repo, changes()); }

  testing::TempHome home;
  fs::path repo = home.data_dir();
  const std::string today = "---\ndate: " + local_date_text(now()) + "\n---\nbody\n";
};

// Only what changed since the last commit is visited: a committed file that
// (by hand) still holds a bare date of today is left as it is.
TEST_F(TimestampPassTest, OnlyFilesChangedSinceTheLastCommitAreFilled) {
  write("notes/manual/committed.md", today);
  write("notes/manual/edited.md", "---\ndate: 2001-01-01\n---\nbody\n");
  write("notes/manual/staged.md", "old\n");
  write("notes/manual/gone.md", "old\n");
  git("add -A");
  git("commit -q -m first");
  write("notes/manual/edited.md", today);
  write("notes/manual/staged.md", today);
  git("add notes/manual/staged.md");
  write("clips/new/untracked.md", today);
  write("favorites/outside.md", today);
  fs::remove(repo / "notes/manual/gone.md");

  std::vector<std::string> present;
  for (const WorkingChange& change : changes()) {
    if (change.present) present.push_back(change.path);
  }
  EXPECT_THAT(present, UnorderedElementsAre("notes/manual/edited.md", "notes/manual/staged.md",
                                            "clips/new/untracked.md", "favorites/outside.md"));
  auto filled = fill_changed();
  ASSERT_TRUE(filled.ok()) << filled.error();
  EXPECT_EQ(*filled, 3u);
  EXPECT_EQ(testing::read_file(repo / "notes/manual/committed.md"), today);
  EXPECT_EQ(testing::read_file(repo / "favorites/outside.md"), today);
  for (const char* rel :
       {"notes/manual/edited.md", "notes/manual/staged.md", "clips/new/untracked.md"}) {
    EXPECT_NE(testing::read_file(repo / rel), today) << rel;
  }
}

// Links another clone pulled in (one to a file outside the data directory
// that holds today's bare date, one to /dev/zero), links made here to
// /dev/zero and a FIFO, and a hard link to a file outside: the pass reads
// none of them, changes nothing outside, fills the data directory's own note
// and ends; so does the commit that runs it.
TEST_F(TimestampPassTest, LinksOutOfTheDataDirectoryAreNeitherReadNorChanged) {
  testing::write_file(home.path() / "Documents/private.md", today);
  testing::write_file(home.path() / "hard.md", today);
  ASSERT_TRUE(testing::pull_links_from_another_clone(
      home.path(), repo,
      {{"notes/manual/plans.md", "../../../Documents/private.md"},
       {"notes/manual/zero.md", "/dev/zero"}}));
  fs::create_symlink("/dev/zero", repo / "notes/manual/local-zero.md");
  ASSERT_EQ(::mkfifo((repo / "notes/manual/fifo.md").c_str(), 0600), 0);
  fs::create_hard_link(home.path() / "hard.md", repo / "notes/manual/hard.md");
  write("notes/manual/own.md", today);

  for (bool whole_tree : {true, false}) {
    auto filled = whole_tree ? fill_today_timestamps(repo) : fill_changed();
    ASSERT_TRUE(filled.ok()) << filled.error();
    EXPECT_EQ(*filled, whole_tree ? 1u : 0u);
    EXPECT_EQ(testing::read_file(home.path() / "Documents/private.md"), today);
    EXPECT_EQ(testing::read_file(home.path() / "hard.md"), today);
    EXPECT_NE(testing::read_file(repo / "notes/manual/own.md"), today);
  }
  fs::remove(repo / "notes/manual/fifo.md");
  write("notes/manual/second.md", today);
  auto committed = commit_all(repo, "test: links");
  ASSERT_TRUE(committed.ok()) << committed.error();
  EXPECT_TRUE(committed->committed);
  EXPECT_NE(testing::read_file(repo / "notes/manual/second.md"), today);
  EXPECT_EQ(testing::read_file(home.path() / "Documents/private.md"), today);
}

}  // namespace
}  // namespace penlore
