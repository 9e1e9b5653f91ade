// A data folder copied with `cp -a` to another disk or machine: every file
// has a new inode and change time, so no entry of git's index has stat data
// that match its file. The first commit settles each by its content, once,
// and writes the stat data back; from then on a commit reads no file it has
// no reason to. Edits made in the copy are committed all the same, racily
// clean ones too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "git_fixtures.h"
#include "settled_files.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/git/git2_handles.h"
#include "sync/commit/timestamp_pass.h"
#include "sync/working_tree/working_tree_scan.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;
using ::testing::ElementsAreArray;

std::string git_in(const fs::path& repo, const std::string& args) {
  return shell_output("git -C " + sh_quote(repo) + " " + args + " 2>&1");
}

// The files a commit in `repo` would ask git's status about (the folders
// the index lacks, which the layout keeps empty or ignored, left aside), the
// index's stale entries settled first.
WorkingTreeCandidates candidates_in(const fs::path& repo) {
  auto opened = git2_open(repo.string());
  EXPECT_TRUE(opened.ok()) << opened.error();
  if (!opened) return {};
  auto found = working_tree_candidates(opened->get());
  EXPECT_TRUE(found.ok()) << found.error();
  if (!found) return {};
  std::erase_if(found->paths, [](const std::string& path) { return path.ends_with('/'); });
  candidate_pathspec(found->paths);
  return *found;
}

// `paths` one a line, as git lists them.
std::string listed(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : "\n") + path;
  return text;
}

const fs::file_time_type kAnHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);

// Rewrites `file` with `text` of the same length in place, its modification
// time kept.
void rewrite_keeping_time(const fs::path& file, const std::string& text) {
  const fs::file_time_type kept = fs::last_write_time(file);
  ASSERT_EQ(testing::read_file(file).size(), text.size()) << file;
  write_file(file, text);
  fs::last_write_time(file, kept);
}

// An original with its files written an hour ago, as in a folder that has
// lived a while, all committed; copied with `cp -a`.
class CopiedRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_git_identity(home.path()); }

  void make_original(const fs::path& original, const std::vector<std::string>& files,
                     const std::vector<std::string>& config = {}) {
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(original)), 0);
    for (const std::string& setting : config) ASSERT_EQ(git_in(original, "config " + setting), "");
    ASSERT_TRUE(create_layout(original).ok());
    for (const std::string& rel : files) write_file(original / rel, "# " + rel + "\n");
    for (const auto& item : fs::recursive_directory_iterator(original)) {
      if (item.path().filename() == ".git") continue;
      if (item.is_regular_file()) fs::last_write_time(item.path(), kAnHourAgo);
    }
    ASSERT_EQ(git_in(original, "add -A"), "");
    ASSERT_EQ(git_in(original, "commit -q -m first"), "");
  }
  void copy_to(const fs::path& original, const fs::path& copy) {
    ASSERT_EQ(testing::run_shell("cp -a " + sh_quote(original) + " " + sh_quote(copy)), 0);
  }
  size_t entries(const fs::path& repo) { return std::stoul(git_in(repo, "ls-files | wc -l")); }

  testing::TempHome home;
};

TEST_F(CopiedRepositoryTest, TheFirstCommitRefreshesTheIndexOnceAndTakesEveryEdit) {
  struct Row {
    const char* name;
    bool trust_ctime;
    bool trust_filemode;
  };
  const Row rows[] = {
      {"change times and modes trusted", true, true},
      {"neither trusted", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path original = home.path() / row.name / "original";
    const fs::path copy = home.path() / row.name / "copy";
    make_original(original,
                  {"clips/2024-05-01/clip.md", "notes/manual/a.md", "notes/manual/deep/b.md",
                   "notes/manual/edited.md", "notes/manual/same-size.md", "run.sh"},
                  {std::string("core.trustctime ") + (row.trust_ctime ? "true" : "false"),
                   std::string("core.filemode ") + (row.trust_filemode ? "true" : "false")});
    copy_to(original, copy);

    // Edits made in the copy before its first commit.
    write_file(copy / "notes/manual/edited.md", "# Edited\nin the copy\n");
    rewrite_keeping_time(copy / "notes/manual/same-size.md", "# NOTES/MANUAL/SAME-SIZE.MD\n");
    fs::permissions(copy / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    testing::wait_until_files_settled(copy);

    std::vector<std::string> differing = {"notes/manual/edited.md", "notes/manual/same-size.md"};
    if (row.trust_filemode) differing.push_back("run.sh");
    std::sort(differing.begin(), differing.end());
    // Every other entry's content was read and its stat data written back:
    // git's own comparison of stat data finds these alone.
    const WorkingTreeCandidates first = candidates_in(copy);
    EXPECT_THAT(first.paths, ElementsAreArray(differing));
    EXPECT_EQ(first.refreshed, entries(copy) - differing.size());
    EXPECT_EQ(git_in(copy, "diff-files --name-only"), listed(differing));

    auto committed = commit_all(copy, "first in the copy");
    ASSERT_TRUE(committed.ok()) << committed.error();
    EXPECT_TRUE(committed->committed);
    EXPECT_EQ(git_in(copy, "show HEAD:notes/manual/edited.md"), "# Edited\nin the copy");
    EXPECT_EQ(git_in(copy, "show HEAD:notes/manual/same-size.md"), "# NOTES/MANUAL/SAME-SIZE.MD");
    EXPECT_EQ(git_in(copy, "ls-tree HEAD run.sh").substr(0, 6),
              row.trust_filemode ? "100755" : "100644");
    EXPECT_EQ(git_in(copy, "status --porcelain"), "");

    // The next commit reads no file: nothing stale for the scan to hash,
    // nothing for the status to compare.
    const WorkingTreeCandidates second = candidates_in(copy);
    EXPECT_THAT(second.paths, ::testing::IsEmpty());
    EXPECT_EQ(second.refreshed, 0u);

    // Changed in the tick the index was written, its size and time as they
    // were: only its content tells.
    const fs::path racy = copy / "notes/manual/a.md";
    rewrite_keeping_time(racy, "# NOTES/MANUAL/A.MD\n");
    fs::last_write_time(copy / ".git/index", fs::last_write_time(racy));
    committed = commit_all(copy, "racily clean");
    ASSERT_TRUE(committed.ok()) << committed.error();
    EXPECT_TRUE(committed->committed);
    EXPECT_EQ(git_in(copy, "show HEAD:notes/manual/a.md"), "# NOTES/MANUAL/A.MD");
    EXPECT_EQ(git_in(copy, "status --porcelain"), "");
  }
}

// A file whose time lies ahead of this machine's clock (copied from a
// machine whose clock runs ahead): a write within the same tick of that time
// could leave it as it is, so nothing of it is written back from its
// content; the status settles it, unchanged.
TEST_F(CopiedRepositoryTest, AFileDatedAheadOfTheClockIsLeftToTheStatus) {
  const fs::path original = home.path() / "original";
  const fs::path copy = home.path() / "copy";
  make_original(original, {"notes/manual/a.md", "notes/manual/ahead.md"});
  copy_to(original, copy);
  fs::last_write_time(copy / "notes/manual/ahead.md",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  testing::wait_until_files_settled(copy);

  const WorkingTreeCandidates found = candidates_in(copy);
  EXPECT_THAT(found.paths, ElementsAreArray({"notes/manual/ahead.md"}));
  EXPECT_EQ(found.refreshed, entries(copy) - 1);
  auto committed = commit_all(copy, "nothing changed");
  ASSERT_TRUE(committed.ok()) << committed.error();
  EXPECT_FALSE(committed->committed);
  EXPECT_EQ(git_in(copy, "status --porcelain"), "");
}

}  // namespace
}  // namespace penlore
