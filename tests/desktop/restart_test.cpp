/*
 * Checks that a program can record its own path and arguments and later start again from them. A
 * restart that works does not return to its caller, so that test runs it in a forked child and
 * reads what the started script wrote; one that fails returns a Status and can run in the test
 * process itself.
 */
#include "updater/restart.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

TEST(Restart, IdentityIsTheRealPathOfTheRunningFile) {
  char first[] = "prog";
  char second[] = "--hidden";
  char* argv[] = {first, second, nullptr};
  // The executable must not come from argv[0], which says only "prog" here.
  ProgramIdentity identity = capture_program_identity(2, argv);
  EXPECT_EQ(identity.executable, fs::canonical("/proc/self/exe"));
  EXPECT_EQ(identity.arguments, (std::vector<std::string>{"prog", "--hidden"}));
}

// The saved path names whatever file is there now: after an update was
// renamed over it, the restart starts the new file with the saved arguments.
TEST(Restart, StartsTheFileNowAtTheSavedPath) {
  TempHome home;
  const fs::path exe = home.path() / "penlore";
  const fs::path marker = home.path() / "started";
  auto script = [&](const std::string& name) {
    return "#!/bin/sh\necho " + name + " \"$@\" > '" + marker.string() + "'\n";
  };
  write_file(exe, script("old"));
  fs::permissions(exe, fs::perms(0755));
  ProgramIdentity identity{exe, {"penlore", "--hidden"}};

  const fs::path update = home.path() / ".penlore.update";
  write_file(update, script("new"));
  fs::permissions(update, fs::perms(0755));
  fs::rename(update, exe);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Exit code 99 means the restart came back. _exit also keeps the child from running the
  // destructor of home, which belongs to the parent.
  if (child == 0) {
    (void)restart_program(identity, std::chrono::milliseconds(0));
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // "penlore" is missing from the output because it was passed as argv[0], which "$@" leaves out.
  EXPECT_EQ(read_file(marker), "new --hidden\n");
}

TEST(Restart, AMissingFileIsReported) {
  Status failed = restart_program(ProgramIdentity{"/nonexistent/penlore", {"penlore"}}, std::chrono::milliseconds(0));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "restart failed: No such file or directory");
}

}  // namespace
}  // namespace penlore
