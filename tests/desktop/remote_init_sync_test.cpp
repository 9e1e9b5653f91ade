// The sync after the setup wizard against a local bare repository as the
// remote, on a data directory the wizard itself set up.
#include "commands/setup/remote_init_sync.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "command_call.h"
#include "commands/dashboard/stats.h"
#include "commands/setup/setup_wizard.h"
#include "git_fixtures.h"
#include "storage/files/config.h"
#include "storage/files/files.h"
#include "storage/files/local_only_paths.h"
#include "sync/logs.h"
#include "sync/progress.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

class RemoteInitSyncTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_git_identity(home.path()); }

  void set_up_with(const std::string& url) {
    InitResult result = run_setup(root, events, InitRequest{"en", url, {}, {}, {}});
    ASSERT_TRUE(result.success);
    ASSERT_TRUE(result.needs_remote_sync);
    events->clear();
  }

  // A Penlore remote made on another machine: its `branch` holds a commit
  // of another history; with a `.gitignore` of its own when `gitignore` is
  // not empty.
  void seed_remote(const std::string& branch, const std::string& gitignore = "") {
    seed_with(branch, {{"notes/manual/remote.md", "# From the remote\n"},
                       {"conversations/2026-01-01-first.md", "# First\n"},
                       {".gitignore", gitignore}});
  }
  void seed_with(const std::string& branch,
                 std::vector<std::pair<std::string, std::string>> files) {
    std::erase_if(files, [](const auto& file) { return file.second.empty(); });
    testing::run_shell("rm -rf " + sh_quote(origin));
    testing::make_seeded_remote(origin, branch, files);
  }
  // Every reference of the remote with its commit, and every file of the
  // data directory (the repository and its bookkeeping aside) with its text.
  std::string remote_state() { return git("for-each-ref", origin) + git("log --all --stat", origin); }
  std::string data_state() {
    return shell_output("cd " + sh_quote(root) + " && find . -path ./.git -prune -o -path "
                        "./.metadata -prune -o -type f -print0 | sort -z | xargs -0 sha1sum") +
           git("for-each-ref") + git("status --porcelain");
  }

  std::string git(const std::string& args, const fs::path& dir = fs::path()) {
    return shell_output("git -C " + sh_quote(dir.empty() ? root : dir) + " " + args + " 2>&1");
  }

  testing::TempHome home;
  fs::path root = home.data_dir();
  fs::path origin = testing::make_bare_remote(home.path() / "origin.git");
  std::shared_ptr<RecordingEmitter> events = std::make_shared<RecordingEmitter>();
};

TEST_F(RemoteInitSyncTest, EmptyRemoteGetsOnePush) {
  set_up_with(origin.string());
  // The remote counts as connected only once a sync has reached it.
  EXPECT_FALSE(get_status(root).remote_synced);
  EXPECT_EQ(post_init_remote_sync(root).value(), "Pushed to empty remote");
  EXPECT_TRUE(get_status(root).remote_synced);
  EXPECT_EQ(git("log --format=%s main", origin), "init: penlore");
  EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));
}

TEST_F(RemoteInitSyncTest, CompatibleHistoryIsRebasedAndPushed) {
  seed_remote("main");
  set_up_with(origin.string());
  EXPECT_EQ(post_init_remote_sync(root).value(), "Synced with remote");
  EXPECT_EQ(git("log --format=%s main", origin), "init: penlore\nfirst of origin.git");
  EXPECT_TRUE(fs::exists(root / "notes/manual/remote.md"));
  EXPECT_EQ(git("for-each-ref refs/penlore"), "");
}

// The remote's own ignore rules collide with the setup's: both sets stay,
// the remote's history with the setup applied again on top.
TEST_F(RemoteInitSyncTest, IgnoreRulesOfTheRemoteAndOfTheSetupBothStay) {
  seed_remote("main", ".metadata/\nremote-rules\n");
  set_up_with(origin.string());

  auto synced = post_init_remote_sync(root);
  ASSERT_TRUE(synced.ok()) << synced.error();
  EXPECT_EQ(*synced, "Synced with remote");

  EXPECT_EQ(git("log --format=%s main", origin), "init: penlore setup\nfirst of origin.git");
  EXPECT_EQ(git("rev-parse HEAD"), git("rev-parse main", origin));
  EXPECT_TRUE(fs::exists(root / "notes/manual/remote.md"));
  const std::string rules = testing::read_file(root / ".gitignore");
  EXPECT_NE(rules.find("remote-rules\n"), std::string::npos) << rules;
  for (std::string_view folder : kLocalOnlyFolders) {
    EXPECT_NE(rules.find(std::string(folder) + "/\n"), std::string::npos) << rules;
  }
  for (const char* folder : kWizardFolders) EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  EXPECT_EQ(git("status --porcelain"), "");
  // Nothing of the setup's commit was left out: no backup is needed.
  EXPECT_EQ(git("for-each-ref refs/penlore"), "");
}

// A folder copied over from an old computer (no .git) keeps every note:
// those the remote never had, and one at a name the remote has, as a
// conflict copy named in the answer; the setup's commit is kept as well.
TEST_F(RemoteInitSyncTest, NotesAlreadyInTheFolderAreMergedOntoTheRemotesHistory) {
  seed_remote("main");
  testing::write_file(root / "notes/manual/only-here.md", "# Only here\n\nkept line\n");
  testing::write_file(root / "notes/manual/remote.md", "# From the old laptop\n\nlaptop line\n");
  set_up_with(origin.string());
  const std::string local_commit = git("rev-parse HEAD");

  auto synced = post_init_remote_sync(root);
  ASSERT_TRUE(synced.ok()) << synced.error();
  EXPECT_EQ(synced->rfind("Synced with remote; kept 1 local version as a conflict copy: "
                          "notes/manual/remote.conflict-",
                          0),
            0u)
      << *synced;

  EXPECT_EQ(git("rev-parse HEAD"), git("rev-parse main", origin));
  EXPECT_EQ(git("status --porcelain"), "");
  EXPECT_EQ(testing::read_file(root / "notes/manual/only-here.md"), "# Only here\n\nkept line\n");
  EXPECT_EQ(testing::read_file(root / "notes/manual/remote.md"), "# From the remote\n");
  EXPECT_NE(git("grep -l 'laptop line' main -- notes/manual", origin).find("remote.conflict-"),
            std::string::npos);
  EXPECT_NE(git("grep -l 'kept line' main", origin), "");
  const std::string backup = git("for-each-ref '--format=%(refname)' refs/penlore/backup");
  ASSERT_EQ(backup.rfind("refs/penlore/backup/", 0), 0u) << backup;
  EXPECT_EQ(git("rev-parse " + backup), local_commit);
}

TEST_F(RemoteInitSyncTest, RemoteDefaultBranchIsAdoptedWhenValid) {
  seed_remote("master");
  set_up_with(origin.string());
  EXPECT_EQ(post_init_remote_sync(root).value(), "Synced with remote");
  EXPECT_EQ(load_config(config_path(root))->git.branch, "master");
  EXPECT_EQ(git("log --format=%s master", origin), "init: penlore\nfirst of origin.git");
  EXPECT_EQ(git("branch --show-current"), "main");
}

TEST_F(RemoteInitSyncTest, AnotherHistoryIsRefusedBeforeAnythingMoves) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> remote;
    bool local_note;
    const char* refusal;
  } cases[] = {
      // Another project's repository, on its own default branch.
      {"a project", {{"README.md", "# Tool\n"}, {"src/main.c", "int main() {}\n"}}, false,
       kAnotherProjectMessage},
      // Another Penlore history while this folder holds data of its own.
      {"another Penlore history",
       {{".gitignore", ".metadata/\n"}, {"notes/manual/theirs.md", "# Theirs\n"}},
       true, kAnotherPenloreHistoryMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::run_shell("rm -rf " + sh_quote(root));
    seed_with("trunk", c.remote);
    set_up_with(origin.string());
    if (c.local_note) {
      testing::write_file(root / "notes/manual/mine.md", "# Mine\n");
      git("add -A");
      git("commit -qm 'note: mine'");
    }
    const std::string remote_before = remote_state();
    const std::string data_before = data_state();

    auto result = post_init_remote_sync(root);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.refusal);
    EXPECT_EQ(remote_state(), remote_before);
    EXPECT_EQ(data_state(), data_before);
    EXPECT_FALSE(fs::exists(root / "README.md"));
    EXPECT_FALSE(get_status(root).remote_synced);
  }
}

TEST_F(RemoteInitSyncTest, UnreachableRemoteEndsWithTheCheckFailureAndTouchesNothing) {
  set_up_with((home.path() / "nowhere.git").string());
  const std::string head = git("rev-parse HEAD");
  sync_remote_init(events, root);
  ASSERT_TRUE(events->wait_for_count(2, std::chrono::seconds(60)));
  auto all = events->events();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, kGitSyncStartEvent);
  EXPECT_TRUE(all[0].payload.is_null());
  EXPECT_EQ(all[1].name, kGitSyncEndEvent);
  EXPECT_EQ(all[1].payload["ok"], false);
  // The cause in words first, git's own output after it, and the same in
  // the sync log the wizard links to.
  const std::string message = all[1].payload["message"];
  EXPECT_EQ(message.rfind("remote check failed: The remote is not a Git repository.", 0), 0u)
      << message;
  EXPECT_NE(message.find(" Details: fatal: '" + (home.path() / "nowhere.git").string() +
                         "' does not appear to be a git repository"),
            std::string::npos)
      << message;
  auto logs = get_sync_logs();
  ASSERT_TRUE(logs.ok());
  ASSERT_EQ(logs->size(), 1u);
  EXPECT_NE(logs->front().content.find("Operation: init remote sync"), std::string::npos);
  EXPECT_NE(logs->front().content.find(message), std::string::npos);
  EXPECT_EQ(git("rev-parse HEAD"), head);
  EXPECT_FALSE(get_status(root).remote_synced);
}

// A join of a remote with many notes tells the windows how far it is: the
// objects coming in, then the notes written, each stage to its end.
TEST_F(RemoteInitSyncTest, AJoinOfManyNotesTellsItsProgress) {
  std::vector<std::pair<std::string, std::string>> notes = {{"conversations/2026-01-01-first.md", "# First\n"}};
  for (int i = 0; i < 200; ++i) {
    notes.push_back({"notes/manual/n" + std::to_string(i) + ".md", "# Note " + std::to_string(i) + "\n"});
  }
  seed_with("main", notes);
  set_up_with(origin.string());
  set_app_handle(events);
  set_sync_progress_sink(emit_sync_progress);
  const auto joined = post_init_remote_sync(root);
  set_sync_progress_sink(nullptr);
  ASSERT_TRUE(joined.ok()) << joined.error();
  std::map<std::string, Json> last;
  for (const RecordedEvent& event : events->events_named(kGitSyncProgressEvent)) {
    last[event.payload.at("stage").get<std::string>()] = event.payload;
  }
  for (const char* stage : {"receiving", "writing"}) {
    SCOPED_TRACE(stage);
    ASSERT_TRUE(last.contains(stage));
    EXPECT_EQ(last[stage].at("done"), last[stage].at("total"));
    EXPECT_GE(last[stage].at("total").get<uint64_t>(), 200u);
  }
}

TEST_F(RemoteInitSyncTest, BeforeAnySetupBothEventsComeAndNoFolderIsMade) {
  set_app_handle(events);
  EXPECT_TRUE(testing::command_result("sync_remote_init").is_null());
  ASSERT_TRUE(events->wait_for_count(2, std::chrono::seconds(60)));
  auto end = events->events_named(kGitSyncEndEvent);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].payload["ok"], false);
  EXPECT_EQ(end[0].payload["message"].get<std::string>().rfind("remote check failed: ", 0), 0u);
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace penlore
