/*
 * Exercises replacing a program file on disk, with small shell scripts in a temporary folder
 * playing the old and new versions. The fixture puts the old script in place, and
 * stage_and_install streams new content into a StagedExecutable, compares its digest and installs
 * it. The tests then look at file contents, modes and the folder's names to see that a good
 * install leaves one backup, while a failed or abandoned one leaves just the old file.
 */
#include "updater/update_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

constexpr std::chrono::milliseconds kStartLimit{10000};
const std::string kOld = "#!/bin/sh\necho penlore 1.0.112\n";
const std::string kNew = "#!/bin/sh\necho penlore 1.0.113\n";

class UpdateInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = home_.path() / "apps" / "penlore";
    write_file(exe_, kOld);
    fs::permissions(exe_, fs::perms(0755));
  }

  // Comparing the full set of names also catches a staged file left behind, which checking for
  // expected files alone would miss.
  std::set<std::string> folder_entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(exe_.parent_path())) names.insert(entry.path().filename());
    return names;
  }

  Status stage_and_install(const std::string& content) {
    auto staged = StagedExecutable::create(exe_);
    if (!staged) return staged.err();
    // A staged file beside its target is on the same file system, which rename(2) needs to swap
    // files in one step.
    EXPECT_EQ(staged->path().parent_path(), exe_.parent_path());
    // Two pieces show that the running digest does not depend on how the content is split: "not a
    // program" has 13 bytes and goes in as 6 and 7.
    const size_t half = content.size() / 2;
    if (Status s = staged->append(content.substr(0, half)); !s) return s;
    if (Status s = staged->append(content.substr(half)); !s) return s;
    Blake2b512 whole;
    whole.update(content.data(), content.size());
    EXPECT_EQ(staged->digest(), whole.finish());
    return staged->install(kStartLimit);
  }

  TempHome home_;
  fs::path exe_;
};

TEST_F(UpdateInstall, ReplacesTheExecutableAndKeepsThePreviousOne) {
  Status installed = stage_and_install(kNew);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(exe_), kNew);
  EXPECT_EQ(fs::status(exe_).permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_EQ(read_file(previous_executable_path(exe_)), kOld);
  EXPECT_EQ(folder_entries(), (std::set<std::string>{"penlore", "penlore.previous"}));

  // A second update replaces the backup with the version it replaces.
  const std::string newer = "#!/bin/sh\necho penlore 1.0.114\n";
  // Just one earlier version is kept: the backup moves from 1.0.112 to 1.0.113.
  ASSERT_TRUE(stage_and_install(newer));
  EXPECT_EQ(read_file(exe_), newer);
  EXPECT_EQ(read_file(previous_executable_path(exe_)), kNew);
}

TEST_F(UpdateInstall, PutsThePreviousFileBackWhenTheNewOneDoesNotStart) {
  // The script exits with 3 whatever its arguments, and that status must appear in the error text.
  Status installed = stage_and_install("#!/bin/sh\nexit 3\n");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "The new version did not start (--version ended with status 3); the previous version "
                               "was put back");
  EXPECT_EQ(read_file(exe_), kOld);
  EXPECT_EQ(fs::status(exe_).permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_EQ(folder_entries(), (std::set<std::string>{"penlore"}));

  ASSERT_FALSE(stage_and_install("not a program"));
  EXPECT_EQ(read_file(exe_), kOld);
}

TEST_F(UpdateInstall, AnAbandonedDownloadLeavesNothingBehind) {
  {
    // The block ends the staged file's life without an install, so its destructor has to remove
    // the partial file before the folder is listed.
    auto staged = StagedExecutable::create(exe_);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->append("half a progr"));
    EXPECT_EQ(fs::status(staged->path()).permissions() & fs::perms::mask, fs::perms(0600));
  }
  EXPECT_EQ(read_file(exe_), kOld);
  EXPECT_EQ(folder_entries(), (std::set<std::string>{"penlore"}));
}

TEST_F(UpdateInstall, RefusesExecutablesThePackageManagerOwns) {
  EXPECT_TRUE(check_replaceable(exe_));
  const std::string managed = " belongs to the system's package manager; update it through the package manager";
  // No file is created at this path, so the refusal must not depend on one being there.
  Status system_file = check_replaceable("/usr/bin/penlore");
  ASSERT_FALSE(system_file);
  EXPECT_EQ(system_file.error(), "Penlore at /usr/bin/penlore" + managed);

  Status folder = check_replaceable(exe_.parent_path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), exe_.parent_path().string() + " is not a regular file");

  // Another user's file (a test run as root can make one; others find one).
  fs::path foreign = home_.path() / "foreign";
  write_file(foreign, kOld);
  // Without the privilege to chown, the file would stay the tester's own and count as replaceable,
  // so a system file takes its place.
  if (::chown(foreign.c_str(), 65534, 65534) != 0) foreign = "/bin/sh";
  Status not_mine = check_replaceable(foreign);
  ASSERT_FALSE(not_mine);
  EXPECT_EQ(not_mine.error(), "Penlore at " + foreign.string() + managed);
}

}  // namespace
}  // namespace penlore
