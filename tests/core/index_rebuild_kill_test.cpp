// The rebuild of an index a power cut emptied, killed at each of its
// writes, and killed inside libgit2's write of the fresh index (its lock
// file left): the next sync settles what the rebuild left by its record and
// works, and every line typed reaches both machines and the remote.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "conflict_world.h"
#include "killed_at_write.h"
#include "sync/index_rebuild.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kTyped = {"base line", "B-after-rebuild"};

// A world whose B typed a note while a power cut emptied its index.
void make_world_with_an_empty_index(const fs::path& root) {
  ASSERT_TRUE(testing::make_world_machines(root));
  testing::write_file(root / "a/notes/manual/base.md", "# Base\n\nbase line\n");
  ASSERT_TRUE(commit_and_sync(root / "a", "base").ok());
  ASSERT_TRUE(commit_and_sync(root / "b", "init: penlore").ok());
  testing::write_file(root / "b/notes/manual/typed.md", "# Typed\n\nB-after-rebuild\n");
  testing::write_file(root / "b/.git/index", "");
}

// B's sync in a child killed before its write `kill_at` (0: never); the
// number of writes it started.
int killed_sync(const fs::path& root, int kill_at) {
  const fs::path writes = root / "writes";
  const pid_t child = ::fork();
  if (child == 0) {
    testing::count_move_writes(writes.c_str(), kill_at);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    (void)commit_and_sync(root / "b", "b-side");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::atoi(testing::read_file(writes).c_str());
}

TEST(IndexRebuildKill, TheNextSyncWorksAfterAKillAtEveryWriteOfTheRebuild) {
  testing::TempHome home;
  testing::write_git_identity(home.path());
  const fs::path world = home.path() / "world";
  make_world_with_an_empty_index(world);
  if (HasFatalFailure()) return;
  const fs::path probe = home.path() / "probe";
  ASSERT_EQ(testing::run_shell("cp -a " + testing::sh_quote(world) + " " + testing::sh_quote(probe)), 0);
  // The record, the fresh index, its rename and the record's removal.
  const int writes = killed_sync(probe, 0);
  ASSERT_GE(writes, 4);
  for (int kill_at = 1; kill_at <= writes; ++kill_at) {
    const fs::path root = home.path() / ("kill-" + std::to_string(kill_at));
    ASSERT_EQ(testing::run_shell("cp -a " + testing::sh_quote(world) + " " + testing::sh_quote(root)), 0);
    killed_sync(root, kill_at);
    if (kill_at == 2) {
      // Killed inside libgit2's write of the fresh index: its lock stays.
      testing::write_file(root / "b/.git/index.penlore-rebuilt.lock", "DIRC");
    }
    ::testing::internal::CaptureStderr();
    const std::vector<std::string> losses = testing::world_losses(root, kTyped);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(losses, std::vector<std::string>()) << "killed at write " << kill_at << "\n" << log;
    for (const char* left : {"index.penlore-rebuilt", "index.penlore-rebuilt.lock",
                             kIndexRebuildRecordFile}) {
      EXPECT_FALSE(fs::exists(root / "b/.git" / left)) << left << ", killed at " << kill_at;
    }
  }
}

// A rebuild killed inside libgit2's write by a version that kept no record
// of it leaves its lock alone: the next sync rebuilds over it and works.
TEST(IndexRebuildKill, ALockOfTheRebuildLeftWithoutARecordStopsNoSync) {
  testing::TempHome home;
  testing::write_git_identity(home.path());
  const fs::path world = home.path() / "world";
  make_world_with_an_empty_index(world);
  if (HasFatalFailure()) return;
  testing::write_file(world / "b/.git/index.penlore-rebuilt.lock", "DIRC");
  ::testing::internal::CaptureStderr();
  const std::vector<std::string> losses = testing::world_losses(world, kTyped);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(losses, std::vector<std::string>()) << log;
  EXPECT_FALSE(fs::exists(world / "b/.git/index.penlore-rebuilt.lock"));
}

}  // namespace
}  // namespace penlore
