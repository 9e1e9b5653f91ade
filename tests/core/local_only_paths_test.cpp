/*
 * Checks with real git repositories in a temporary home that .metadata, .ssh, .backups and
 * editor-anonymous stay on this machine. The tests prepare a data directory, call create_layout,
 * commit_all, commit_and_sync or restore_ignore_rules, and then compare what git tracks with what
 * lies on disk: the folders must be absent from new commits while their files keep their content.
 * The two pull tests first sync with a bare remote, and after that change the remote or wrap the
 * git command to provoke a clash.
 */
#include "storage/files/local_only_paths.h"

#include <gtest/gtest.h>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

// The fixture stops at an empty repository on main. Whether create_layout runs first or an older
// state is built by hand is up to the test.
class LocalOnlyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
  }
  // Runs in the data directory unless `dir` is given. Error output is joined to the answer, so an
  // expected "" also fails when git itself complains.
  std::string git(const std::string& args, const fs::path& dir = fs::path()) {
    return shell_output("git -C " + sh_quote(dir.empty() ? repo : dir) + " " + args + " 2>&1");
  }
  void write(const std::string& rel, const std::string& text) {
    testing::write_file(repo / rel, text);
  }
  // One file in each folder that stays on this machine, and a note.
  void write_local_and_shared_files() {
    write(".metadata/config.toml", "lang = \"en\"\n\n[git]\naccess_token = \"secret\"\n");
    write(".ssh/id_ed25519", "key\n");
    write(".backups/old.md", "old\n");
    write("editor-anonymous/draft.md", "draft\n");
    write("notes/manual/a.md", "a\n");
  }

  testing::TempHome home;
  // Must stay below `home`: members are initialized in the order of their declaration, and this
  // one calls home.data_dir().
  fs::path repo = home.data_dir();
};

TEST_F(LocalOnlyTest, NewDataDirectoryIgnoresDraftsAndNeverCommitsLocalFolders) {
  ASSERT_TRUE(create_layout(repo).ok());
  EXPECT_EQ(testing::read_file(repo / ".gitignore"),
            ".metadata/\n.ssh/\n.backups/\neditor-anonymous/\n");
  write_local_and_shared_files();
  // check-ignore prints the path back when a rule ignores it and prints nothing otherwise.
  EXPECT_EQ(git("check-ignore editor-anonymous/draft.md"), "editor-anonymous/draft.md");
  ASSERT_TRUE(commit_all(repo, "first").ok());
  EXPECT_EQ(git("ls-files"), ".gitignore\nnotes/manual/a.md");
}

TEST_F(LocalOnlyTest, OldDataDirectoryStopsTrackingDraftsButKeepsThem) {
  // These rules lack editor-anonymous/, so the `add -A` below takes the drafts into the commit.
  write(".gitignore", ".metadata/\n.ssh/\n.backups/\n");
  write("editor-anonymous/draft.md", "draft\n");
  write("editor-anonymous/external-files-index.json", "[]\n");
  git("add -A");
  git("commit -qm old");
  ASSERT_EQ(git("ls-files editor-anonymous"),
            "editor-anonymous/draft.md\neditor-anonymous/external-files-index.json");

  ASSERT_TRUE(create_layout(repo).ok());
  // Ignore rules have no effect on files that git already tracks. Adding the missing line is
  // therefore not enough; create_layout also has to take the drafts out of the index.
  EXPECT_EQ(git("ls-files editor-anonymous"), "");
  EXPECT_EQ(testing::read_file(repo / "editor-anonymous/draft.md"), "draft\n");
  ASSERT_TRUE(commit_all(repo, "untrack").ok());
  EXPECT_EQ(git("ls-tree -r --name-only HEAD"), ".gitignore");
  EXPECT_EQ(git("status --porcelain"), "");
}

TEST_F(LocalOnlyTest, CommitKeepsLocalFoldersOutWhateverGitignoreSays) {
  // A user emptied .gitignore, and an earlier tool committed the config.
  write(".gitignore", "*.tmp\n");
  write(".metadata/config.toml", "old\n");
  git("add -f .metadata/config.toml .gitignore");
  git("commit -qm tracked");
  write_local_and_shared_files();

  auto outcome = commit_all(repo, "guarded");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // The config was in the previous commit, so it is gone from HEAD only if commit_all removed it
  // from the index as well as restoring the rules.
  EXPECT_EQ(git("ls-tree -r --name-only HEAD"), ".gitignore\nnotes/manual/a.md");
  // The user's own "*.tmp" line survives, and the four folder rules follow it.
  EXPECT_EQ(git("show HEAD:.gitignore"), "*.tmp\n.metadata/\n.ssh/\n.backups/\neditor-anonymous/");
  // Git reads this exclude file in addition to .gitignore and does not commit it, so the rules
  // hold here even when .gitignore changes.
  EXPECT_EQ(testing::read_file(repo / ".git/info/exclude")
                    .find(".metadata/\n.ssh/\n.backups/\n"
                          "editor-anonymous/\n") != std::string::npos,
            true);
  EXPECT_EQ(testing::read_file(repo / ".metadata/config.toml"),
            "lang = \"en\"\n\n[git]\naccess_token = \"secret\"\n");
}

// A `.gitignore` that a pull made a link out of the data directory, or that
// is a second name of a file elsewhere, is neither read nor written: the
// file outside stays as it was; git's exclude file still keeps the local
// folders out.
TEST_F(LocalOnlyTest, IgnoreFileLeadingOutIsNeitherReadNorWritten) {
  ASSERT_TRUE(create_layout(repo).ok());
  const fs::path outside = home.path() / "outside.txt";
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    testing::write_file(outside, "someone else's file\n");
    // Removes the name and not what it leads to, so in the second turn the symbolic link goes and
    // the file outside stays.
    fs::remove(repo / ".gitignore");
    if (hard) {
      fs::create_hard_link(outside, repo / ".gitignore");
    } else {
      fs::create_symlink(outside, repo / ".gitignore");
    }
    // Deleted so that the rules found below must come from this call and not from create_layout or
    // the turn before.
    fs::remove(repo / ".git/info/exclude");
    // The failure concerns .gitignore; the exclude file has to be written all the same, as the
    // last check shows.
    EXPECT_FALSE(restore_ignore_rules(repo).ok());
    EXPECT_EQ(testing::read_file(outside), "someone else's file\n");
    EXPECT_NE(testing::read_file(repo / ".git/info/exclude").find(".metadata/\n"), std::string::npos);
  }
}

TEST_F(LocalOnlyTest, PullNeverReplacesTheLocalConfigWithTrackedRemoteFiles) {
  ASSERT_TRUE(create_layout(repo).ok());
  auto origin = testing::make_bare_remote(home.path() / "origin.git");
  git("remote add origin " + sh_quote(origin));
  testing::write_repo_config(repo, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
  const std::string local_config = testing::read_file(repo / ".metadata/config.toml");
  write(".metadata/capture_state.json", "{\"local\": true}\n");
  write("notes/manual/a.md", "a\n");
  ASSERT_TRUE(commit_and_sync(repo, "a").ok());

  // Another machine forces its bookkeeping, token and all, into the remote.
  auto other = home.path() / "other";
  // Runs from the home folder because the clone's own folder does not exist yet, and `git -C`
  // needs one that does.
  git("clone -q " + sh_quote(origin) + " " + sh_quote(other), home.path());
  testing::write_file(other / ".metadata/config.toml", "[git]\naccess_token = \"theirs\"\n");
  testing::write_file(other / ".metadata/capture_state.json", "{\"remote\": true}\n");
  testing::write_file(other / ".metadata/extra.db", "remote only\n");
  testing::write_file(other / "notes/manual/b.md", "b\n");
  // Needs -f because the clone carries the .gitignore pushed by the first machine, which ignores
  // .metadata/.
  git("add -f .metadata notes", other);
  git("commit -qm bookkeeping", other);
  git("push -q origin main", other);

  // Now both sides have a commit that the other lacks, so the sync has to bring in b.md as well as
  // send c.md.
  write("notes/manual/c.md", "c\n");
  auto outcome = commit_and_sync(repo, "c");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(testing::read_file(repo / ".metadata/config.toml"), local_config);
  EXPECT_EQ(testing::read_file(repo / ".metadata/capture_state.json"), "{\"local\": true}\n");
  // This file had no local counterpart, so the check shows that remote files are not added to the
  // folder either, beyond not replacing those already there.
  EXPECT_FALSE(fs::exists(repo / ".metadata/extra.db"));
  EXPECT_EQ(testing::read_file(repo / "notes/manual/b.md"), "b\n");
  EXPECT_EQ(git("ls-files .metadata"), "");

  // The next commit takes the folder out of the remote's tip as well.
  ASSERT_TRUE(commit_and_sync(repo, "again").ok());
  // Asks the bare remote itself, because an empty local index does not yet say that the pushed tip
  // is rid of the folder.
  EXPECT_EQ(git("ls-tree -r --name-only main .metadata", origin), "");
}

TEST_F(LocalOnlyTest, WhatThisMachineWritesDuringAPullStays) {
  ASSERT_TRUE(create_layout(repo).ok());
  auto origin = testing::make_bare_remote(home.path() / "origin.git");
  git("remote add origin " + sh_quote(origin));
  testing::write_repo_config(repo, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
  write(".metadata/capture_state.json", "{\"before\": true}\n");
  write("notes/manual/a.md", "a\n");
  ASSERT_TRUE(commit_and_sync(repo, "a").ok());

  // A capture saves its state (a new file renamed into place) while the
  // pull runs.
  const fs::path state = repo / ".metadata/capture_state.json";
  // Looked up before the fake is installed; afterwards the lookup could find the fake, which would
  // then start itself without end.
  auto real_git = shell_output("command -v git");
  // The wrapper acts when its first argument is `fetch`, replaces the state file by a rename and
  // then hands over to the real git, so the write falls inside the sync.
  testing::install_fake_git(
      home.path(), "if [ \"$1\" = fetch ]; then printf '{\"during\": true}\\n' > " +
                       sh_quote(state.string() + ".new") + " && mv " +
                       sh_quote(state.string() + ".new") + " " + sh_quote(state) + "; fi\nexec " +
                       real_git + " \"$@\"");
  write("notes/manual/b.md", "b\n");
  ASSERT_TRUE(commit_and_sync(repo, "b").ok());
  // The file said "before" when the sync began. Finding "during" shows that the sync did not put
  // back an older copy.
  EXPECT_EQ(testing::read_file(state), "{\"during\": true}\n");
}

}  // namespace
}  // namespace penlore
