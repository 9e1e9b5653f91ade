// The connection test against a local bare repository as the remote.
#include "commands/sync/remote_test.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_call.h"
#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/logs.h"
#include "sync/remote/remote_history.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

// Written into the configuration by add_origin and then searched for in errors and logs, so it has
// to be a text that would not turn up there by chance.
constexpr const char* kToken = "tok-7f3a9c1e5b";

// Gives each test a temporary home with a repository on main and the folder layout, but no commit
// and no remote. Tests that need a remote call add_origin themselves, which lets the failure cases
// start without one.
class RemoteTestTest : public ::testing::Test {
 protected:
  // Also called by hand in the tests that loop over cases, after they delete root. The identity
  // comes first because commits need one, and git init creates the folder that the layout goes
  // into.
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(root)), 0);
    ASSERT_TRUE(create_layout(root).ok());
  }

  // Registers the remote both in git and in the configuration file, with the same address. SetUp
  // has to have run, since the repository must exist.
  void add_origin() {
    origin = testing::make_bare_remote(home.path() / "origin.git");
    git("remote add origin " + sh_quote(origin));
    testing::write_repo_config(root, "remote = " + sh_quote(origin.string()) +
                                         "\nbranch = \"main\"\naccess_token = \"" + kToken +
                                         "\"\n");
  }

  // An empty dir means the data directory. Error output is folded into the result, so a failing
  // command shows up in the comparison.
  std::string git(const std::string& args, const fs::path& dir = fs::path()) {
    return shell_output("git -C " + sh_quote(dir.empty() ? root : dir) + " " + args + " 2>&1");
  }

  std::vector<LogFile> logs() { return get_sync_logs().value(); }

  // Declared before root, which is computed from it during construction.
  testing::TempHome home;
  fs::path root = home.data_dir();
  fs::path origin;
};

TEST_F(RemoteTestTest, CommitsPushesAndCleansUp) {
  add_origin();
  EXPECT_EQ(testing::command_result("test_remote_sync"), "Sync OK");
  // The log lists the newest commit first: the probe was committed, then its removal, and both
  // reached the remote.
  EXPECT_EQ(git("log --format=%s main", origin),
            "test: cleanup sync test\ntest: sync connection test");
  EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));
  EXPECT_FALSE(fs::exists(root / kSyncTestFile));
  EXPECT_EQ(git("status --porcelain"), "");
  EXPECT_TRUE(logs().empty());
  // A second test has a new probe text to commit.
  EXPECT_EQ(test_remote_sync_command(root).value(), "Sync OK");
  // Two commits for each of the two runs.
  EXPECT_EQ(git("rev-list --count main", origin), "4");
}

TEST_F(RemoteTestTest, AnotherProjectsRepositoryGetsNoProbeAndNothingHereMoves) {
  add_origin();
  testing::write_file(root / "notes/manual/mine.md", "# Mine\n");
  // A first successful run gives the data directory a history of its own before the remote is
  // exchanged.
  ASSERT_EQ(test_remote_sync_command(root).value(), "Sync OK");
  const fs::path project = testing::make_seeded_remote(
      home.path() / "project.git", "main", {{"README.md", "# Tool\n"}, {"src/main.c", "int main() {}\n"}});
  git("remote set-url origin " + sh_quote(project));
  testing::write_repo_config(root, "remote = " + sh_quote(project.string()) + "\nbranch = \"main\"\n");
  auto project_state = [&] { return git("for-each-ref", project) + git("log --all --stat", project); };
  // Hashes the files outside .git and .metadata and adds references and status, so a changed file,
  // a new commit or a staged change would show. Sorting keeps the text comparable between two
  // calls.
  auto data_state = [&] {
    return shell_output("cd " + sh_quote(root) + " && find . -path ./.git -prune -o -path ./.metadata "
                        "-prune -o -type f -print0 | sort -z | xargs -0 sha1sum") +
           git("for-each-ref") + git("status --porcelain");
  };
  const std::string project_before = project_state();
  const std::string data_before = data_state();

  auto answer = test_remote_sync_command(root);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), kAnotherProjectMessage);
  EXPECT_EQ(project_state(), project_before);
  EXPECT_EQ(data_state(), data_before);
  // The refusal is the lasting record of the test.
  ASSERT_EQ(logs().size(), 1u);
  EXPECT_NE(logs()[0].content.find("holds another project's history"), std::string::npos);
}

TEST_F(RemoteTestTest, FailuresAnswerTheirTextAndLeaveOneLog) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // Only the start of the answer is compared, because git's own output can follow it.
    std::string expected_prefix;
    bool probe_left;
  };
  // Each case starts from a fresh data directory.
  const std::vector<Case> cases = {
      {"no configuration", [] {}, "No remote configured", false},
      {"empty remote",
       [&] { testing::write_repo_config(root, "remote = \"\"\nbranch = \"main\"\n"); },
       "No remote configured", false},
      {"no scratch folder",
       [&] {
         add_origin();
         fs::remove_all(root / "notes/scratch");
       },
       "Write failed: No such file or directory", false},
      {"push refused",
       [&] {
         add_origin();
         // A pre-receive hook that exits with 1 makes the remote reject the whole push. It has to
         // be executable, or git skips it.
         testing::write_file(origin / "hooks/pre-receive", "#!/bin/sh\necho refused >&2\nexit 1\n");
         fs::permissions(origin / "hooks/pre-receive", fs::perms::owner_all);
       },
       "Push failed: ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders go, since SetUp and add_origin create them again at the same paths.
    fs::remove_all(root);
    fs::remove_all(home.path() / "origin.git");
    SetUp();
    c.arrange();
    // Without any commit, rev-parse prints an error text instead of a hash; comparing that text
    // still shows that no commit was made.
    const std::string head_before = git("rev-parse HEAD");

    auto answer = test_remote_sync_command(root);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().rfind(c.expected_prefix, 0), 0u) << answer.error();
    EXPECT_EQ(fs::exists(root / kSyncTestFile), c.probe_left);
    // A refused push comes after the local commits, so HEAD has moved in that case only.
    if (c.expected_prefix != "Push failed: ") {
      EXPECT_EQ(git("rev-parse HEAD"), head_before);
    }

    auto written = logs();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].content.find("Operation: test remote sync"), std::string::npos);
    EXPECT_NE(written[0].content.find(answer.error()), std::string::npos);
    EXPECT_EQ(written[0].content.find(kToken), std::string::npos);
    // Logs outlive the removal of root, so they are cleared for the next round to count exactly
    // one again.
    ASSERT_TRUE(clear_sync_logs().ok());
  }
}

// The probe is already committed when the push fails, so its removal is committed on top and the
// working tree ends up unchanged.
TEST_F(RemoteTestTest, RefusedPushCommitsTheCleanupLocally) {
  add_origin();
  testing::write_file(origin / "hooks/pre-receive", "#!/bin/sh\necho refused >&2\nexit 1\n");
  fs::permissions(origin / "hooks/pre-receive", fs::perms::owner_all);
  auto answer = test_remote_sync_command(root);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().find(kToken), std::string::npos);
  EXPECT_EQ(git("log --format=%s"), "test: cleanup sync test\ntest: sync connection test");
  EXPECT_EQ(git("status --porcelain"), "");
}

// A link at the probe's place or instead of its folder never leads the
// probe's write outside the data directory.
TEST_F(RemoteTestTest, LinksNeverTakeTheProbeOutside) {
  const fs::path outside = home.path() / "outside";
  struct Case {
    const char* name;
    fs::path link;
    fs::path target;
    bool refused;
  };
  // A link in the probe's own place is replaced and the test goes on; a link in place of its
  // folder is refused.
  const std::vector<Case> cases = {
      {"link at the probe", root / kSyncTestFile, outside / "victim.txt", false},
      {"scratch folder a link", root / "notes/scratch", outside, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::remove_all(outside);
    fs::remove_all(home.path() / "origin.git");
    SetUp();
    add_origin();
    testing::write_file(outside / "victim.txt", "mine\n");
    // SetUp has made a real scratch folder, and a link cannot be created where something already
    // exists.
    fs::remove_all(c.link);
    fs::create_symlink(c.target, c.link);

    auto answer = test_remote_sync_command(root);
    if (c.refused) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().rfind("Write failed: Path must not leave the data directory", 0), 0u)
          << answer.error();
    } else {
      EXPECT_EQ(answer.value(), "Sync OK");
      // symlink_status looks at the link itself; a plain exists would follow it and miss a
      // dangling one.
      EXPECT_FALSE(fs::exists(fs::symlink_status(root / kSyncTestFile)));
    }
    EXPECT_EQ(testing::read_file(outside / "victim.txt"), "mine\n");
    // The name the probe would have had if the linked folder had been followed.
    EXPECT_FALSE(fs::exists(outside / ".sync-test"));
    ASSERT_TRUE(clear_sync_logs().ok());
  }
}

// The failure is still logged although the data directory is absent, and neither the test nor its
// log may create that directory.
TEST_F(RemoteTestTest, MissingDataDirectory) {
  fs::remove_all(root);
  EXPECT_EQ(testing::command_error("test_remote_sync"), "Penlore not initialized");
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(logs().size(), 1u);
}

}  // namespace
}  // namespace penlore
