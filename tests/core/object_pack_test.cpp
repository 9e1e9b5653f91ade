// A commit of many files writes its objects as packs, whole on the disk
// before anything names them; a commit of a few writes them loose; and the
// commit itself is named by the branch only once it is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/git/git_objects.h"
#include "sync/git/object_pack.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

std::string git_in(const fs::path& repo, const std::string& args) {
  return shell_output("git -C " + sh_quote(repo) + " " + args + " 2>&1");
}

// A figure of git's count of the objects ("count", "in-pack", "packs").
std::string counted(const fs::path& repo, const std::string& key) {
  const std::string said = git_in(repo, "count-objects -v");
  const size_t at = said.find(key + ": ");
  return said.substr(at + key.size() + 2, said.find('\n', at) - at - key.size() - 2);
}

std::string loose_and_packs(const fs::path& repo) {
  return "loose " + counted(repo, "count") + ", packs " + counted(repo, "packs");
}

void write_notes(const fs::path& repo, int from, int count) {
  for (int i = from; i < from + count; ++i) {
    testing::write_file(repo / "notes/manual" / ("set-" + std::to_string(i / 50)) /
                            ("note-" + std::to_string(i) + ".md"),
                        "# Note " + std::to_string(i) + "\n\nline " + std::to_string(i) + "\n");
  }
}

class ObjectPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
  }
  testing::TempHome home;
  fs::path repo = home.path() / ".penlore";
};

TEST_F(ObjectPackTest, WhatWaitsPastTheBoundIsWrittenAsAPackAndEveryObjectReads) {
  auto opened = git2_open(repo.string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  std::vector<std::string> ids;
  {
    ObjectPack pack;
    ASSERT_TRUE(pack.open(opened->get(), 1000).ok());
    for (int i = 0; i < 10; ++i) {
      const std::string bytes = "blob " + std::to_string(i) + std::string(300, 'x');
      auto id = write_blob(opened->get(), bytes);
      ASSERT_TRUE(id.ok()) << id.error();
      ids.push_back(*id);
      ASSERT_TRUE(pack.took(bytes.size()).ok());
      // What an earlier pack took reads while the pack is open.
      EXPECT_EQ(read_blob(opened->get(), ids.front()), "blob 0" + std::string(300, 'x'));
    }
    ASSERT_TRUE(pack.write().ok());
  }
  // Written past 1,000 bytes twice, and the rest at the end.
  EXPECT_EQ(loose_and_packs(repo), "loose 0, packs 3");
  for (const std::string& id : ids) EXPECT_EQ(git_in(repo, "cat-file -t " + id), "blob");
  // The handle writes loose objects again.
  ASSERT_TRUE(write_blob(opened->get(), "after the pack").ok());
  EXPECT_EQ(loose_and_packs(repo), "loose 1, packs 3");
}

TEST_F(ObjectPackTest, APackNeverWrittenLeavesNothingAndTheHandleWritesAsBefore) {
  auto opened = git2_open(repo.string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  {
    ObjectPack pack;
    ASSERT_TRUE(pack.open(opened->get()).ok());
    ASSERT_TRUE(write_blob(opened->get(), "dropped").ok());
  }
  EXPECT_EQ(loose_and_packs(repo), "loose 0, packs 0");
  auto kept = write_blob(opened->get(), "kept");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(git_in(repo, "cat-file -p " + *kept), "kept");
}

struct CommitCase {
  const char* name;
  int notes;            // new in the first commit
  const char* objects;  // as `loose_and_packs` tells them after it
  int added;            // new in the second, beside a change of one note
};

class ObjectPackCommitTest : public ObjectPackTest,
                             public ::testing::WithParamInterface<CommitCase> {};

TEST_P(ObjectPackCommitTest, TheCommitHoldsEveryNoteAndTheRepositoryIsWhole) {
  ASSERT_TRUE(create_layout(repo).ok());
  write_notes(repo, 0, GetParam().notes);
  auto first = commit_all(repo, "first");
  ASSERT_TRUE(first.ok() && first->committed) << (first.ok() ? "" : first.error());
  EXPECT_EQ(loose_and_packs(repo), GetParam().objects);
  EXPECT_EQ(git_in(repo, "fsck --full --no-dangling"), "");
  EXPECT_EQ(git_in(repo, "status --porcelain"), "");
  EXPECT_EQ(git_in(repo, "ls-tree -r --name-only HEAD notes/manual | wc -l"),
            std::to_string(GetParam().notes));
  // A change of one note after it, and what is added, on top of the first.
  testing::write_file(repo / "notes/manual/set-0/note-0.md", "# Note 0\n\nchanged\n");
  write_notes(repo, GetParam().notes, GetParam().added);
  auto second = commit_all(repo, "second");
  ASSERT_TRUE(second.ok() && second->committed);
  EXPECT_EQ(git_in(repo, "fsck --full --no-dangling"), "");
  EXPECT_EQ(git_in(repo, "log -g --format=%gs main"),
            "commit: second\ncommit (initial): first");
  EXPECT_EQ(git_in(repo, "show HEAD:notes/manual/set-0/note-0.md"), "# Note 0\n\nchanged");
  // Every object is stored once: no pack holds again what the repository
  // held already.
  EXPECT_EQ(std::stoi(counted(repo, "count")) + std::stoi(counted(repo, "in-pack")),
            std::stoi(git_in(repo, "rev-list --objects --all | wc -l")));
}

const CommitCase kCommitCases[] = {
    {"a_few_notes_loose", 3, "loose 9, packs 0", 0},
    {"many_notes_one_pack", 150, "loose 0, packs 1", 0},
    {"many_notes_twice", 150, "loose 0, packs 1", 120},
};

INSTANTIATE_TEST_SUITE_P(Commits, ObjectPackCommitTest, ::testing::ValuesIn(kCommitCases),
                         [](const ::testing::TestParamInfo<CommitCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace penlore
