// Test support: two machines, A and B, each a data directory with the layout
// and a configuration whose remote is one local bare repository, synced with
// the real sync engine. Header-only so that any test program can include it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "temp_home.h"
#include "world_template.h"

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

  // As set_up, then `more` (further steps on these machines, the same for
  // every case; false when the world they made broke a promise), the whole
  // copied from the template this build keeps of the world `name`: the first
  // case to ask makes it by these very steps in its own home, and each case
  // after starts from a copy of that home, its paths renamed to this one's
  // and its log of the steps as this log's start.
  void set_up_from_template(const std::string& name, const std::function<bool()>& more) {
    namespace fs = std::filesystem;
    bool made_here = false;
    const auto kept = world_template(name, [&](const fs::path& folder) {
      made_here = true;
      set_up();
      if (::testing::Test::HasFatalFailure() || !more()) return false;
      if (!copy_world(home.path(), folder)) return false;
      write_file(folder / kMadeInFile, home.path().string());
      write_file(folder / kLogFile, log);
      return true;
    });
    if (made_here) return;  // this home holds the world its steps made
    if (kept && kept->empty()) {  // nowhere to keep a template
      set_up();
      if (!::testing::Test::HasFatalFailure()) more();
      return;
    }
    ASSERT_TRUE(kept && copy_world(*kept, home.path())) << "no copy of the world " << name;
    const std::string made_in = read_file(home.path() / kMadeInFile);
    log = read_file(home.path() / kLogFile);
    fs::remove(home.path() / kMadeInFile);
    fs::remove(home.path() / kLogFile);
    ASSERT_TRUE(relocate_world(home.path(), made_in, home.path().string()));
    replace_every(log, made_in, home.path().string());
    origin = home.path() / "origin.git";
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

  // Beside a template's world: the home it was made in, and its log.
  static constexpr const char* kMadeInFile = ".world-made-in";
  static constexpr const char* kLogFile = ".world-log";

  TempHome home;
  std::filesystem::path origin;
  std::filesystem::path a = home.path() / "a";
  std::filesystem::path b = home.path() / "b";
  std::string log;
};

}  // namespace penlore::testing
