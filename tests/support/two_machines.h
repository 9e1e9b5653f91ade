// Test support: two machines, A and B, each a data directory with the layout
// and a configuration whose remote is one local bare repository, synced with
// the real sync engine. Header-only so that any test program can include it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "temp_home.h"

namespace penlore::testing {

class TwoMachines {
 public:
  // Call from the fixture's SetUp (assertions need a test body).
  void set_up() {
    write_git_identity(home.path());
    origin = make_bare_remote(home.path() / "origin.git");
    for (const std::filesystem::path& clone : {a, b}) {
      ASSERT_EQ(run_shell("git init -q -b main " + sh_quote(clone)), 0);
      ASSERT_TRUE(create_layout(clone).ok());
      git("remote add origin " + sh_quote(origin), clone);
      write_repo_config(clone, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
    }
  }

  std::string git(const std::string& args, const std::filesystem::path& dir) {
    return shell_output("git -C " + sh_quote(dir) + " " + args + " 2>&1");
  }

  // Commits and syncs `clone`, expecting the push to go through; the sync's
  // "[penlore] " lines are added to `log`.
  SyncOutcome sync(const std::filesystem::path& clone, const std::string& message) {
    ::testing::internal::CaptureStderr();
    auto outcome = commit_and_sync(clone, message);
    log += ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    if (!outcome.ok()) return {};
    EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("") << log;
    return *outcome;
  }

  TempHome home;
  std::filesystem::path origin;
  std::filesystem::path a = home.path() / "a";
  std::filesystem::path b = home.path() / "b";
  std::string log;
};

}  // namespace penlore::testing
