// What a sync may take from a remote: another history is refused before
// anything moves, a folder that holds only the setup's commits adopts a
// Penlore remote, and the folders this machine keeps local survive whatever
// the remote tracks at their place.
#include "sync/remote/remote_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/working_tree/path_kinds.h"
#include "temp_home.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

class RemoteHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
    ASSERT_TRUE(create_layout(repo).ok());
    git("remote add origin " + sh_quote(origin));
  }

  std::string git(const std::string& args, const fs::path& dir = fs::path()) {
    return shell_output("git -C " + sh_quote(dir.empty() ? repo : dir) + " " + args + " 2>&1");
  }
  void use_remote(const fs::path& remote) {
    git("remote set-url origin " + sh_quote(remote));
    testing::write_repo_config(repo, "remote = \"" + remote.string() + "\"\nbranch = \"main\"\n");
  }
  fs::path repository_with(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& files) {
    return testing::make_seeded_remote(home.path() / (name + ".git"), "main", files);
  }
  // Every reference of a repository with its commit and every file of its tip.
  std::string state_of(const fs::path& bare) {
    return git("for-each-ref", bare) + git("ls-tree -r main", bare);
  }
  // The files of the data directory (the repository aside) with their
  // content, and its references and status.
  std::string data_state() {
    return shell_output("cd " + sh_quote(repo) + " && find . -path ./.git -prune -o -type f "
                        "-print0 | sort -z | xargs -0 sha1sum") +
           git("for-each-ref") + git("status --porcelain");
  }
  Result<SyncOutcome> sync(const std::string& message) {
    ::testing::internal::CaptureStderr();
    auto outcome = commit_and_sync(repo, message);
    log += ::testing::internal::GetCapturedStderr();
    return outcome;
  }

  testing::TempHome home;
  fs::path repo = home.data_dir();
  fs::path origin = testing::make_bare_remote(home.path() / "origin.git");
  std::string log;
};

TEST_F(RemoteHistoryTest, AnotherHistoryIsRefusedAndNothingMovesOnEitherSide) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> remote;
    const char* refusal;
  } cases[] = {
      {"project", {{"README.md", "# Tool\n"}, {"src/main.c", "int main() {}\n"}},
       kAnotherProjectMessage},
      {"another-penlore",
       {{".gitignore", ".metadata/\n.ssh/\n.backups/\n"}, {"notes/manual/theirs.md", "# Theirs\n"}},
       kAnotherPenloreHistoryMessage},
  };
  // This folder's own data, synced with its own remote.
  use_remote(origin);
  testing::write_file(repo / "notes/manual/mine.md", "# Mine\n");
  auto first = sync("note: mine");
  ASSERT_TRUE(first.ok() && first->pushed) << log;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path other = repository_with(c.name, c.remote);
    use_remote(other);
    const std::string other_before = state_of(other);
    const std::string data_before = data_state();

    auto outcome = sync("auto: sync from desktop");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->refusal, c.refusal) << log;
    EXPECT_FALSE(outcome->pushed);
    EXPECT_FALSE(outcome->committed);
    EXPECT_EQ(state_of(other), other_before);
    EXPECT_EQ(data_state(), data_before);
    EXPECT_EQ(testing::read_file(repo / "notes/manual/mine.md"), "# Mine\n");
    EXPECT_FALSE(fs::exists(repo / "README.md"));
  }
}

// Someone squashed the remote with another tool: the same files in new
// commits. The refusal names that cause and the way out, changes nothing,
// and still commits what was written here.
TEST_F(RemoteHistoryTest, ARewrittenRemoteIsNamedAsSuchAndTheLocalCommitIsStillMade) {
  use_remote(origin);
  testing::write_file(repo / "notes/manual/mine.md", "# Mine\n");
  ASSERT_TRUE(sync("note: mine").ok());
  testing::write_file(repo / "notes/manual/two.md", "# Two\n");
  ASSERT_TRUE(sync("note: two").ok());
  const fs::path other = home.path() / "other";
  ASSERT_EQ(testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other)), 0);
  const std::string tree = git("rev-parse HEAD^{tree}", other);
  const std::string squashed = git("commit-tree -m squashed " + tree, other);
  git("push -q --force origin " + squashed + ":refs/heads/main", other);
  const std::string remote_before = state_of(origin);

  testing::write_file(repo / "notes/manual/later.md", "# Later\n");
  auto outcome = sync("note: later");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->refusal, kRewrittenHistoryMessage) << log;
  EXPECT_NE(log.find("Sync refused: the remote's history was rewritten"), std::string::npos) << log;
  EXPECT_TRUE(outcome->committed);
  EXPECT_FALSE(outcome->pushed);
  EXPECT_EQ(git("log -1 --format=%s"), "note: later");
  EXPECT_EQ(git("status --porcelain"), "");
  EXPECT_EQ(state_of(origin), remote_before);
  // The way out the message gives: the folder set up again over its notes
  // joins the rewritten history, keeping every note.
  fs::rename(repo / ".git", home.path() / "old-history.git");
  ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
  git("remote add origin " + sh_quote(origin));
  auto joined = sync(kSetupCommitMessage);
  ASSERT_TRUE(joined.ok()) << joined.error();
  EXPECT_FALSE(joined->refusal) << log;
  EXPECT_EQ(git("rev-parse HEAD~1"), squashed) << log;
  EXPECT_EQ(git("rev-parse HEAD"), git("rev-parse main", origin));
  for (const char* note : {"mine.md", "two.md", "later.md"}) {
    EXPECT_TRUE(fs::exists(repo / "notes/manual" / note)) << note;
  }
}

TEST_F(RemoteHistoryTest, AnEmptyRemoteIsFilledAndAPenloreRemoteIsAdoptedByANewSetup) {
  // An empty remote: the first sync fills it.
  use_remote(origin);
  ASSERT_TRUE(sync("init: penlore").ok());
  EXPECT_EQ(git("log --format=%s main", origin), "init: penlore");

  // A new machine whose folder holds only its setup joins an existing
  // Penlore remote: it takes the remote's history.
  const fs::path penlore = repository_with(
      "penlore", {{".gitignore", ".metadata/\n.ssh/\n.backups/\n"}, {"notes/manual/theirs.md", "# Theirs\n"}});
  use_remote(penlore);
  auto adopted = sync("test: sync connection test");
  ASSERT_TRUE(adopted.ok()) << adopted.error();
  EXPECT_FALSE(adopted->refusal) << log;
  EXPECT_TRUE(adopted->pushed) << adopted->push_error.value_or("") << log;
  EXPECT_EQ(testing::read_file(repo / "notes/manual/theirs.md"), "# Theirs\n");
  EXPECT_EQ(git("rev-parse HEAD"), git("rev-parse main", penlore));
}

TEST_F(RemoteHistoryTest, TheFoldersKeptLocalSurviveWhatTheRemoteTracksAtTheirPlace) {
  use_remote(origin);
  testing::write_file(repo / "notes/manual/a.md", "# A\n");
  ASSERT_TRUE(sync("note: a").ok());
  const std::vector<std::pair<std::string, std::string>> local = {
      {".metadata/desktop_settings.toml", "autostart = false\n"},
      {"editor-anonymous/draft.md", "# A draft never committed\n"},
      {"editor-anonymous/external-files-index.json", "[]\n"},
      {".backups/note.md.bak", "backup\n"},
  };
  for (const auto& [rel, text] : local) testing::write_file(repo / rel, text);
  const std::string config = testing::read_file(repo / ".metadata/config.toml");

  // Another clone, driven by plain git, commits a link and files where this
  // machine keeps its own folders, pointing outside the data directory.
  const fs::path outside = home.path() / "outside";
  fs::create_directories(outside);
  const fs::path other = home.path() / "other";
  testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other));
  fs::create_symlink(outside, other / "editor-anonymous");
  testing::write_file(other / ".metadata", "a file where the folder stands\n");
  fs::create_symlink(outside, other / ".backups");
  git("add -f editor-anonymous .metadata .backups", other);
  git("commit -qm 'plain git: links and a file'", other);
  git("push -q origin main", other);

  auto outcome = sync("note: nothing new");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("") << log;
  EXPECT_EQ(outcome->kept.paths(KeptKind::local_folder),
            (std::vector<std::string>{".backups", ".metadata", "editor-anonymous"}));

  for (const auto& [rel, text] : local) EXPECT_EQ(testing::read_file(repo / rel), text) << rel;
  EXPECT_EQ(testing::read_file(repo / ".metadata/config.toml"), config);
  for (const char* folder : {".metadata", "editor-anonymous", ".backups"}) {
    struct stat info;
    ASSERT_EQ(::lstat((repo / folder).c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
  }
  EXPECT_TRUE(fs::is_empty(outside));
  // The remote's entries are gone from its tip with this machine's push,
  // and a later sync has nothing more to say.
  EXPECT_EQ(git("ls-tree --name-only main -- editor-anonymous .metadata .backups", origin), "");
  auto again = sync("note: again");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->kept.empty());
  EXPECT_EQ(git("status --porcelain"), "");
}

// What the remote changes where a folder ignored here stands waits, named
// at every sync, and the rest of the remote's commit is pulled; once the
// folder is moved aside, the next sync writes the remote's version.
struct IgnoredHereCase {
  std::string name;
  // Where the other clone commits "theirs\n"; what stands here there.
  std::string path;
};

void PrintTo(const IgnoredHereCase& c, std::ostream* out) { *out << c.name; }

class IgnoredHereTest : public RemoteHistoryTest,
                        public ::testing::WithParamInterface<IgnoredHereCase> {};

// The second folder's name is Latin-1, not UTF-8: the answer names it as
// text.
const std::string kLatin1Folder = "caf\xe9";

TEST_P(IgnoredHereTest, AFolderIgnoredHereIsNeverReplacedOrOverwrittenAndTheRestIsPulled) {
  const IgnoredHereCase& c = GetParam();
  use_remote(origin);
  testing::write_file(repo / ".gitignore", testing::read_file(repo / ".gitignore") +
                                               "private/\n" + kLatin1Folder + "/\n");
  ASSERT_TRUE(sync("ignore private").ok());
  testing::write_file(repo / "private/secret.md", "# Only here\n");
  testing::write_file(repo / kLatin1Folder / "kept.md", "# Only here too\n");

  const fs::path other = home.path() / "other";
  testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other));
  testing::write_file(other / c.path, "theirs\n");
  testing::write_file(other / "notes/manual/beside.md", "# Beside\n");
  git("add -f -A", other);
  git("commit -qm 'plain git'", other);
  git("push -q origin main", other);

  auto outcome = sync("note: nothing new");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_FALSE(outcome->refusal.has_value()) << *outcome->refusal;
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("") << log;
  EXPECT_EQ(outcome->left_out,
            (std::vector<LeftOutFile>{{c.path, path_kind_phrase(PathKind::ignored)}}));
  EXPECT_TRUE(is_valid_utf8(left_out_message(outcome->left_out)));
  EXPECT_EQ(testing::read_file(repo / "private/secret.md"), "# Only here\n");
  EXPECT_EQ(testing::read_file(repo / kLatin1Folder / "kept.md"), "# Only here too\n");
  EXPECT_EQ(testing::read_file(repo / "notes/manual/beside.md"), "# Beside\n");
  EXPECT_EQ(git("rev-parse HEAD"), git("rev-parse main", origin));

  // Moved aside, out of the Penlore folder.
  fs::rename(repo / c.path, home.path() / "aside");
  auto after = sync("note: moved aside");
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_TRUE(after->pushed) << after->push_error.value_or("") << log;
  EXPECT_TRUE(after->left_out.empty()) << left_out_message(after->left_out);
  EXPECT_EQ(testing::read_file(repo / c.path), "theirs\n");
  EXPECT_EQ(git("status --porcelain"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoredHereTest,
    ::testing::Values(IgnoredHereCase{"a file where the folder stands", "private"},
                      IgnoredHereCase{"a file the folder holds here", "private/secret.md"},
                      IgnoredHereCase{"a file where a folder of a Latin1 name stands",
                                      kLatin1Folder}),
    testing::case_name<IgnoredHereCase>);

TEST(RemoteHistoryLook, APenloreTreeIsKnownByItsIgnoreRulesOrItsFolders) {
  testing::TempHome home;
  const fs::path work = home.path() / "w";
  testing::run_shell("git init -q -b main " + sh_quote(work));
  const struct {
    std::vector<std::pair<std::string, std::string>> files;
    bool penlore;
  } cases[] = {
      {{{".gitignore", ".metadata/\n"}}, true},
      {{{".gitignore", "node_modules\n/.metadata/\n"}}, true},
      {{{"notes/manual/a.md", "a\n"}, {"conversations/c.md", "c\n"}}, true},
      {{{"notes/todo.md", "a\n"}, {"README.md", "r\n"}}, false},
      {{{".gitignore", "build/\n"}, {"src/a.c", "int x;\n"}}, false},
  };
  for (const auto& c : cases) {
    testing::run_shell("git -C " + sh_quote(work) + " rm -rq --ignore-unmatch . >/dev/null");
    for (const auto& [rel, text] : c.files) testing::write_file(work / rel, text);
    testing::run_shell("git -C " + sh_quote(work) + " add -A && git -C " + sh_quote(work) +
                       " -c user.name=t -c user.email=t@t commit -qm x");
    EXPECT_EQ(looks_like_penlore_tree(work, "HEAD"), c.penlore) << c.files.front().first;
  }
}

}  // namespace
}  // namespace penlore
