/*
 * Runs the manual sync against real git repositories below a temporary home: the data folder, a
 * bare remote and, where another machine is needed, a clone of that remote. A usual test wires the
 * remote, syncs once so that both sides share a history, changes files on one or both sides, syncs
 * again, and compares the answer with the repositories, the recorded events, the sync logs and
 * sometimes the search index. Events reach the tests through the recorder that the fixture
 * installs. The last test needs no repository: it hands ready-made outcomes to the function that
 * picks the answer's text.
 */
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_call.h"
#include "commands/sync/manual_sync.h"
#include "git_fixtures.h"
#include "index_fixture.h"
#include "lib/events.h"
#include "log_capture.h"
#include "lib/sync_conflict_notices.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "sync/logs.h"
#include "sync/remote/remote_history.h"
#include "sync/merge/merge_conflicts.h"
#include "temp_home.h"
#include "utils/folder_walk.h"
#include "utils/home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

class ManualSyncTest : public ::testing::Test {
 protected:
  // The identity is written before anything commits, because git can refuse a commit without a
  // name and an address. A fresh recorder per test keeps events of earlier tests out of the
  // counts.
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(root)), 0);
    ASSERT_TRUE(create_layout(root).ok());
    set_app_handle(events);
  }

  void add_origin(const std::string& url = "") {
    origin = testing::make_bare_remote(home.path() / "origin.git");
    const std::string remote = url.empty() ? origin.string() : url;
    git("remote add origin " + sh_quote(remote));
    testing::write_repo_config(root, "remote = \"" + remote + "\"\nbranch = \"main\"\n");
  }

  // `args` goes to the shell unquoted, so callers quote paths and messages in it. With 2>&1 a
  // failing command returns its error text and no status, which then shows up as a mismatch in the
  // comparison.
  std::string git(const std::string& args, const fs::path& dir = fs::path()) {
    return shell_output("git -C " + sh_quote(dir.empty() ? root : dir) + " " + args + " 2>&1");
  }

  // Another machine: a clone of the remote.
  fs::path clone_other() {
    const fs::path other = home.path() / "other";
    // EXPECT, since ASSERT needs a function that returns void. The path is fixed and git does not
    // clone into a folder with content, so this works once in a test.
    EXPECT_EQ(testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other)), 0);
    return other;
  }

  // Commits everything `dir` holds and pushes it.
  void push_all(const fs::path& dir, const std::string& message) {
    git("add -A", dir);
    git("commit -qm " + sh_quote(message), dir);
    // A plain push is refused when `dir` is behind the remote, so a clone has to pull first once
    // this machine has pushed since.
    git("push -q origin main", dir);
  }

  std::vector<std::string> changed_folders() const {
    std::vector<std::string> out;
    for (const auto& e : events->events_named(kFilesChangedEvent))
      out.push_back(e.payload["folder"]);
    return out;
  }

  testing::TempHome home;
  // Members are initialised in the order they are declared, so `home` must stay above `root`,
  // which asks it for the data folder.
  fs::path root = home.data_dir();
  fs::path origin;
  std::shared_ptr<RecordingEmitter> events = std::make_shared<RecordingEmitter>();
};

// The first sync finds the fresh layout to commit and the log holds that one commit; the second
// has nothing left. Without a remote neither announces a folder nor writes a sync log.
TEST_F(ManualSyncTest, WithoutRemoteCommitsOrFindsNothing) {
  EXPECT_EQ(testing::command_result("sync_to_git"), "Committed");
  EXPECT_EQ(git("log --format=%s"), "auto: sync from desktop");
  EXPECT_EQ(testing::command_result("sync_to_git"), "No changes");
  EXPECT_TRUE(changed_folders().empty());
  EXPECT_TRUE(get_sync_logs()->empty());
}

TEST_F(ManualSyncTest, PullThatBringsChangesAnnouncesEveryFolderThenCommitsAndPushes) {
  add_origin();
  testing::write_file(root / "notes/manual/base.md", "# Base\n");
  EXPECT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  events->clear();

  const fs::path other = clone_other();
  testing::write_file(other / "notes/manual/remote.md", "# Remote needle\n");
  push_all(other, "remote");
  testing::write_file(root / "notes/manual/local.md", "# Local\n");

  EXPECT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  // The comparison covers the order of the announcements too. The pull brought one note, yet all
  // eight folders are announced.
  EXPECT_EQ(changed_folders(),
            (std::vector<std::string>{"conversations", "notes", "clips", "plans", "favorites",
                                      "claude-config", "cursor-config", "imports"}));
  EXPECT_TRUE(fs::exists(root / "notes/manual/remote.md"));
  // The tip of the remote is the sync's own commit and holds local.md, so the local note was
  // committed on top of what was pulled and then pushed.
  EXPECT_EQ(git("log -1 --format=%s main", origin), "auto: sync from desktop");
  EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));
  EXPECT_EQ(git("show --stat --format= HEAD", origin).find("local.md") != std::string::npos, true);
  // The pulled file was indexed before the answer.
  EXPECT_EQ(testing::command_result("search_all", {{"query", "needle"}}).size(), 1u);
  // No git-sync events: only the tray's thread brackets the body with them.
  EXPECT_TRUE(events->events_named(kGitSyncStartEvent).empty());
  EXPECT_TRUE(get_sync_logs()->empty());
}

// What the sync's own second pull brings (another machine pushed while this
// sync pushed) is in the index when the sync answers, as what its first
// pull brought is: the index is refreshed after the last pull.
TEST_F(ManualSyncTest, TheIndexHoldsWhatEitherPullOfTheSyncBrought) {
  add_origin();
  testing::write_file(root / "notes/manual/base.md", "# Base\n");
  ASSERT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  const fs::path other = clone_other();
  testing::write_file(other / "notes/manual/first.md", "# First\n");
  push_all(other, "first");
  // Written but not pushed: second.md reaches the remote only when the wrapper below pushes it in
  // the middle of the sync.
  testing::write_file(other / "notes/manual/second.md", "# Second\n");
  // Looked up before the wrapper is installed; afterwards the same lookup could find the wrapper,
  // which would then call itself.
  const std::string real_git = shell_output("command -v git");
  const std::string other_git = real_git + " -C " + sh_quote(other.string());
  const fs::path race = home.path() / "race";
  testing::write_file(race, "");
  // `race` is a flag that works once. On the first push the script removes it, commits and pushes
  // second.md from the other clone, and then runs the real push, which the remote refuses because
  // its branch has moved on. The sync must pull again and push again; that push finds no flag and
  // goes straight through. Commands other than push are passed on unchanged.
  testing::install_fake_git(
      home.path(), "if [ \"$1\" = push ] && [ -e " + sh_quote(race.string()) + " ]; then rm " +
                       sh_quote(race.string()) + "; " + other_git + " add -A; " + other_git +
                       " commit -qm second; " + other_git + " push -q origin main; fi\nexec " +
                       real_git + " \"$@\"");
  testing::write_file(root / "notes/manual/local.md", "# Local\n");

  EXPECT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  // The flag is gone, so the wrapper did see a push and the race took place.
  EXPECT_FALSE(fs::exists(race));
  auto db = open_existing_index(root);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(testing::query_rows(*db, "SELECT file_path FROM documents ORDER BY file_path"),
            (std::vector<std::string>{"notes/manual/base.md", "notes/manual/first.md",
                                      "notes/manual/local.md", "notes/manual/second.md"}));
}

// The commit's comparison of every file and the index's refresh take one
// walk of the folder: a sync lists each folder below the indexed ones once.
TEST_F(ManualSyncTest, ASyncListsEachIndexedFolderOnce) {
  add_origin();
  testing::write_file(root / "notes/manual/a.md", "# A\n");
  testing::write_file(root / "conversations/2024-05/c.md", "# C\n");
  ASSERT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  // The hook's lambda captures nothing, so what it writes to has to be static; the mutex covers
  // listings made on several threads. Statics outlive the test body, hence the clear().
  static std::mutex mutex;
  static std::map<std::string, int> listed;
  listed.clear();
  set_folder_listing_hook([](const char* path) {
    const std::lock_guard lock(mutex);
    ++listed[fs::path(path).lexically_normal().string()];
  });
  EXPECT_EQ(testing::command_result("sync_to_git"), "No changes");
  // Taken off before the counts are read, so no listing changes the map meanwhile and later tests
  // are not counted.
  set_folder_listing_hook(nullptr);
  for (const char* folder : {"notes/manual", "conversations", "conversations/2024-05"}) {
    // operator[] gives 0 for a folder that was not listed, so a skipped folder fails here as well
    // as one listed twice.
    EXPECT_EQ(listed[(root / folder).lexically_normal().string()], 1) << folder;
  }
  const std::string git_folder = (root / ".git").lexically_normal().string();
  for (const auto& [path, times] : listed) {
    if (path.starts_with(git_folder)) continue;
    EXPECT_LE(times, 1) << path;
  }
}

TEST_F(ManualSyncTest, WhatTheMergeKeptIsToldInTheAnswerAndTheNotice) {
  add_origin();
  testing::write_file(root / "notes/manual/both.md", "---\ntitle: Both\n---\n\n# Both\n\nbase\n");
  testing::write_file(root / "notes/manual/gone.md", "# Gone\n\nbase\n");
  EXPECT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  const fs::path other = clone_other();
  // Starts from an empty list of conflicts. It stands before events->clear() because dismissing
  // sends an event of its own, which would spoil the count of one below.
  dismiss_sync_conflicts();

  // Another machine edits a note that this one deleted (not committed yet).
  testing::write_file(other / "notes/manual/gone.md", "# Gone\n\nedited there\n");
  push_all(other, "edit");
  fs::remove(root / "notes/manual/gone.md");
  events->clear();
  std::string answer = testing::command_result("sync_to_git");
  // The note came back with the other machine's edit, and the sync says so.
  EXPECT_EQ(testing::read_file(root / "notes/manual/gone.md"), "# Gone\n\nedited there\n");
  EXPECT_EQ(answer, "Synced to Git; kept notes/manual/gone.md, deleted here and edited on another machine");
  EXPECT_EQ(testing::command_result("get_sync_conflicts"),
            (Json::array({{{"path", "notes/manual/gone.md"},
                           {"title", "Gone"},
                           {"kind", "kept_deleted_here"},
                           {"original", nullptr}}})));
  EXPECT_EQ(events->events_named(kSyncConflictsEvent).size(), 1u);
  EXPECT_EQ(testing::command_result("dismiss_sync_conflicts"), "ok");
  EXPECT_TRUE(testing::command_result("get_sync_conflicts").empty());
  EXPECT_EQ(events->events_named(kSyncConflictsEvent).back().payload, Json::array());

  // Both machines edit one line.
  git("pull -q origin main", other);
  testing::write_file(other / "notes/manual/both.md", "---\ntitle: Both\n---\n\n# Both\n\nthere\n");
  push_all(other, "both");
  // Both sides replace the same line, base, so git cannot merge it. The word zanzibar occurs only
  // in the local version, which lets the search at the end tell the copy from the original.
  testing::write_file(root / "notes/manual/both.md", "---\ntitle: Both\n---\n\n# Both\n\nzanzibar\n");
  answer = testing::command_result("sync_to_git");
  // The rest of the copy's name varies, so only the text up to conflict- is compared; the exact
  // path is taken from the notice.
  EXPECT_NE(answer.find("kept 1 local version as a conflict copy: notes/manual/both.conflict-"),
            std::string::npos)
      << answer;
  // The notice lists the copy under a title that says what it is, and the
  // search finds it under that title.
  const auto listed = testing::command_result("get_sync_conflicts");
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  const std::string copy = listed[0]["path"];
  EXPECT_EQ(listed[0]["kind"], "copy");
  EXPECT_EQ(listed[0]["original"], "notes/manual/both.md");
  const std::string title = listed[0]["title"];
  EXPECT_EQ(title.rfind("Both (conflict copy, " + short_host_name() + ", ", 0), 0u) << title;
  EXPECT_NE(testing::read_file(root / copy).find("\n# Both\n\nzanzibar\n"), std::string::npos);
  const auto hits = testing::command_result("search_all", {{"query", "zanzibar"}});
  ASSERT_EQ(hits.size(), 1u) << hits.dump();
  EXPECT_EQ(hits[0]["title"], title);
}

// A note named "café" in Latin-1, its line changed on both machines: the
// copy is written, found by its bytes, and named in the answer and the
// notice in text that comes back from JSON as it went; the next sync goes
// on.
TEST_F(ManualSyncTest, ACopyOfANoteWhoseNameIsNotUtf8IsNamedInTextThatComesBackFromJson) {
  add_origin();
  // 0xE9 is not valid UTF-8 here: it announces a sequence of three bytes, and the dot after it is
  // no continuation byte. In text the byte is shown as the four characters \xE9.
  const std::string latin1 = std::string("caf") + '\xE9';
  testing::write_file(root / "notes" / (latin1 + ".md"), "# Cafe\n\nbase\n");
  ASSERT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  const fs::path other = clone_other();
  testing::write_file(other / "notes" / (latin1 + ".md"), "# Cafe\n\nthere\n");
  push_all(other, "there");
  testing::write_file(root / "notes" / (latin1 + ".md"), "# Cafe\n\nhere\n");
  events->clear();

  const Json answer = testing::command_result("sync_to_git");
  const Json listed = testing::command_result("get_sync_conflicts");
  const auto notices = events->events_named(kSyncConflictsEvent);
  ASSERT_EQ(notices.size(), 1u);
  for (const Json& sent : {answer, listed, notices[0].payload}) {
    EXPECT_EQ(Json::parse(json_text(sent)), sent) << json_text(sent);
  }
  EXPECT_NE(answer.get<std::string>().find(
                "kept 1 local version as a conflict copy: notes/caf\\xE9.conflict-"),
            std::string::npos)
      << json_text(answer);
  ASSERT_EQ(listed.size(), 1u) << json_text(listed);
  EXPECT_EQ(listed[0]["original"], "notes/caf\\xE9.md");
  EXPECT_EQ(listed[0]["title"].get<std::string>().rfind("Cafe (conflict copy, ", 0), 0u);
  const std::string shown = listed[0]["path"];
  EXPECT_EQ(shown.rfind("notes/caf\\xE9.conflict-", 0), 0u) << shown;
  // The copy on disk, under the bytes the notice shows as text.
  const std::string copy = "notes/" + latin1 + shown.substr(std::string("notes/caf\\xE9").size());
  EXPECT_NE(testing::read_file(root / copy).find("\nhere\n"), std::string::npos) << shown;
  EXPECT_EQ(testing::read_file(root / "notes" / (latin1 + ".md")), "# Cafe\n\nthere\n");
  EXPECT_EQ(git("status --porcelain"), "");
  EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));

  // The pull's log names it as the answer does.
  auto logs = get_sync_logs();
  // A sync that succeeds still writes a log when its pull kept a copy; the plain successes above
  // leave none.
  ASSERT_TRUE(logs.ok() && logs->size() == 1u);
  EXPECT_NE(logs->front().content.find("notes/caf\\xE9.conflict-"), std::string::npos)
      << logs->front().content;

  testing::write_file(root / "notes/manual/after.md", "# After\n");
  EXPECT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
}

// A state the user's git left in the data folder (a commit checked out by
// hand, a merge stopped on a conflict): the sync answers at once why nothing
// moved and how to end it, without asking the remote, and aborts nothing;
// the typed line stays in the working tree and goes out with the first sync
// after the user has done as the answer says.
TEST_F(ManualSyncTest, AStateOfTheUsersGitIsRefusedBeforeTheRemoteIsAskedAndTheLineStays) {
  add_origin();
  testing::write_file(root / "notes/manual/a.md", "# A\n");
  ASSERT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  const fs::path other = clone_other();
  testing::write_file(other / "notes/manual/b.md", "# B\n");
  push_all(other, "other");
  struct Case {
    std::string name;
    std::string enter;  // shell commands in the data folder
    std::string told;
    std::string leave;
  };
  // The data folder is named from the home, as every refusal names it.
  const std::string in = " in " + home_relative_text(root);
  // The cases run in order on one data folder: `leave` must bring it back to main, as the second
  // case starts from there. Its two branches change a.md differently, so the merge stops; `leave`
  // keeps both lines and adds only a.md, so typed.md is left for the sync to commit.
  const Case cases[] = {
      {"a HEAD on no branch", "git checkout -q --detach",
       "Not synced: HEAD names no branch (a commit was checked out by hand), so nothing was "
       "committed, pulled or pushed, and what was written here stays in the folder. Run `git "
       "checkout main`" + in + ", then sync again.",
       "git checkout -q main"},
      {"a merge stopped on a conflict",
       "git checkout -q -b side && echo side >notes/manual/a.md && git commit -qam side && git "
       "checkout -q main && echo main >notes/manual/a.md && git commit -qam main && git merge "
       "side",
       "A merge stopped" + in + ": resolve each conflict, mark it with `git add` and finish the "
       "merge with `git commit`, or end it with `git merge --abort`, which drops what was "
       "written in the notes it stopped on, then sync again. Nothing was committed, pulled or "
       "pushed, and what was written here stays in the folder.",
       "printf 'main\\nside\\n' >notes/manual/a.md && git add notes/manual/a.md && git commit -q --no-edit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The status is not checked, because `git merge side` is meant to end with an error.
    testing::run_shell("cd " + sh_quote(root) + " && { " + c.enter + "; } >/dev/null 2>&1");
    const std::string head = git("rev-parse HEAD");
    const std::string tracked = git("rev-parse origin/main");
    const std::string typed = "typed while " + c.name;
    testing::write_file(root / "notes/manual/typed.md", "# Typed\n\n" + typed + "\n");
    ASSERT_TRUE(clear_sync_logs().ok());

    ::testing::internal::CaptureStderr();
    const auto refused = testing::command_error("sync_to_git");
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, c.told);
    // The sync's lines tell the refusal once.
    size_t told = 0;
    for (size_t at = lines.find(c.told); at != std::string::npos; at = lines.find(c.told, at + 1)) ++told;
    EXPECT_EQ(told, 1u) << lines;
    // Neither HEAD nor the remembered position of the remote moved. In the first case a fetch
    // would have moved origin/main, since the other clone had pushed b.md.
    EXPECT_EQ(git("rev-parse HEAD"), head);
    EXPECT_EQ(git("rev-parse origin/main"), tracked);
    EXPECT_EQ(testing::read_file(root / "notes/manual/typed.md"), "# Typed\n\n" + typed + "\n");
    auto logs = get_sync_logs();
    ASSERT_TRUE(logs.ok() && logs->size() == 1u);
    EXPECT_NE(logs->front().content.find(refused), std::string::npos) << logs->front().content;

    testing::run_shell("cd " + sh_quote(root) + " && { " + c.leave + "; } >/dev/null 2>&1");
    EXPECT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
    // Read from the remote's own branch, so the line did go out. The expected text has no final
    // newline because the shell helper's output comes without it.
    EXPECT_EQ(git("show main:notes/manual/typed.md", origin), "# Typed\n\n" + typed);
    EXPECT_EQ(git("rev-parse main", origin), git("rev-parse HEAD"));
  }
}

// The refusal leaves the other repository as it was and takes nothing in,
// while the button's commit of what was written here is still made.
TEST_F(ManualSyncTest, AnotherProjectsRepositoryIsRefusedWithALogAndOnlyTheLocalCommitIsMade) {
  add_origin();
  testing::write_file(root / "notes/manual/mine.md", "# Mine\n");
  ASSERT_EQ(testing::command_result("sync_to_git"), "Synced to Git");
  const fs::path project = testing::make_seeded_remote(
      home.path() / "project.git", "main", {{"README.md", "# Tool\n"}, {"src/main.c", "int main() {}\n"}});
  git("remote set-url origin " + sh_quote(project));
  testing::write_repo_config(root, "remote = \"" + project.string() + "\"\nbranch = \"main\"\n");
  // References and the full log together form a picture of the project before the sync: a pushed
  // branch or commit would change it.
  const std::string project_before = git("for-each-ref", project) + git("log --all --stat", project);
  const std::string head = git("rev-parse HEAD");
  testing::write_file(root / "notes/manual/later.md", "# Later\n");

  auto answer = sync_to_git_command(root);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), kAnotherProjectMessage);
  EXPECT_EQ(git("for-each-ref", project) + git("log --all --stat", project), project_before);
  // The old head is now the first parent of HEAD: one commit was added, and the lines below show
  // that it holds only the new note.
  EXPECT_EQ(git("rev-parse HEAD~1"), head);
  EXPECT_EQ(git("log -1 --format=%s"), "auto: sync from desktop");
  EXPECT_EQ(git("show --format= --name-only HEAD"), "notes/manual/later.md");
  EXPECT_EQ(git("status --porcelain"), "");
  EXPECT_EQ(testing::read_file(root / "notes/manual/mine.md"), "# Mine\n");
  EXPECT_FALSE(fs::exists(root / "README.md"));
  auto logs = get_sync_logs().value();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].content.find("holds another project's history"), std::string::npos);
}

TEST_F(ManualSyncTest, FailedPushAnswersAndWritesAManualSyncLog) {
  add_origin();
  testing::write_file(root / "notes/manual/a.md", "# A\n");
  // The remote refuses every push.
  testing::write_file(origin / "hooks/pre-receive",
                      "#!/bin/sh\necho refused by hook >&2\nexit 1\n");
  // git skips a hook that is not executable, and the push would then go through.
  fs::permissions(origin / "hooks/pre-receive", fs::perms::owner_all);

  std::string error = testing::command_error("sync_to_git");
  // What follows the prefix is the push's own error text, so only the start is compared; the log
  // must hold the whole answer.
  EXPECT_EQ(error.rfind("Push failed: ", 0), 0u) << error;
  EXPECT_EQ(git("log -1 --format=%s"), "auto: sync from desktop");  // the local commit stays

  auto logs = get_sync_logs();
  ASSERT_TRUE(logs.ok()) << logs.error();
  ASSERT_EQ(logs->size(), 1u);
  const std::string& log = (*logs)[0].content;
  EXPECT_NE(log.find("Operation: manual sync"), std::string::npos) << log;
  EXPECT_NE(log.find("Result: failed"), std::string::npos) << log;
  EXPECT_NE(log.find(error), std::string::npos) << log;
}

// A broken access_token line: the sync still answers and logs, and neither
// the answer nor the sync log nor the application's log holds the token.
TEST_F(ManualSyncTest, ABrokenConfigurationLineIsNamedByItsNumberAndLeavesNoTrace) {
  const std::string secret = "Zq6dS4lJ3sN0cB7jL5";
  add_origin();
  // Three ways to break the line: a value without quotes, a string that is not closed and a table
  // header that is not closed. The token stands on the broken line in all of them, where a
  // parser's message could quote it.
  for (const std::string& line :
       {"access_token = " + secret, "access_token = \"" + secret, "[git " + secret}) {
    testing::write_file(root / ".metadata/config.toml", "lang = \"en\"\n\n[git]\nremote = \"" +
                                                          origin.string() +
                                                          "\"\nbranch = \"main\"\n" + line + "\n");
    testing::write_file(root / "notes/manual/a.md", "# A " + line.substr(0, 5) + "\n");
    testing::LogCapture log;
    auto answer = testing::call_command("sync_to_git");
    EXPECT_EQ(json_text(answer.value).find(secret), std::string::npos) << json_text(answer.value);
    // The broken line is named by its number.
    EXPECT_NE(json_text(answer.value).find("line 6"), std::string::npos) << json_text(answer.value);
    EXPECT_EQ(log.text().find(secret), std::string::npos) << log.text();
    auto logs = get_sync_logs();
    ASSERT_TRUE(logs.ok()) << logs.error();
    for (const auto& file : *logs) EXPECT_EQ(file.content.find(secret), std::string::npos) << file.content;
  }
}

TEST_F(ManualSyncTest, MissingDataDirectoryIsRefusedAndLogged) {
  fs::remove_all(root);
  EXPECT_EQ(testing::command_error("sync_to_git"), "Penlore not initialized");
  // The refusal must not create the folder. The log is found all the same, so sync logs are not
  // kept inside the data folder.
  EXPECT_FALSE(fs::exists(root));
  auto logs = get_sync_logs();
  ASSERT_TRUE(logs.ok()) << logs.error();
  ASSERT_EQ(logs->size(), 1u);
  EXPECT_NE((*logs)[0].content.find("Penlore not initialized"), std::string::npos);
}

// The rows show which fact wins. A push error or a refusal beats a commit that was made; then come
// commit and push; a pull that brought something beats the ahead and behind counts, which matter
// only with a remote and nothing else to tell. Kept versions and left-out files are appended to
// the text that won.
TEST(ManualSyncAnswer, FollowsThePrecedenceOfOutcomes) {
  struct Case {
    Result<SyncOutcome> outcome;
    bool pulled;
    bool remote;
    // Commits ahead of the remote, then behind it: {3, 4} is told as 3 ahead, 4 behind.
    AheadBehind counts;
    bool ok;
    std::string text;
  };
  // `sent`: the push sent commits, not only "Everything up-to-date".
  auto with = [](bool committed, bool pushed, std::optional<std::string> push_error,
                 MergeResolution kept, bool sent) {
    SyncOutcome o;
    o.push_error = std::move(push_error);
    o.committed = committed;
    o.pushed = pushed;
    o.kept = std::move(kept);
    o.sent = sent;
    return Result<SyncOutcome>(std::move(o));
  };
  auto outcome = [&](bool committed, bool pushed, std::optional<std::string> push_error = {}) {
    // Here a push counts as having sent commits; rows for a push that found the remote up to date
    // call `with` directly.
    return with(committed, pushed, std::move(push_error), {}, pushed);
  };
  auto copies = [](std::vector<std::string> paths) {
    MergeResolution kept;
    for (std::string& path : paths) kept.add(KeptKind::local_copy, std::move(path));
    return kept;
  };
  auto kept_note = [](std::string path, bool edited_here) {
    MergeResolution kept;
    kept.add(edited_here ? KeptKind::kept_edited_here : KeptKind::kept_deleted_here,
             std::move(path));
    return kept;
  };
  auto refused = [] {
    SyncOutcome o;
    o.committed = true;
    o.refusal = "The remote repository holds another history";
    return Result<SyncOutcome>(std::move(o));
  };
  // The commit left files out: the rest went through, the answer names them.
  auto left_out = [](Result<SyncOutcome> outcome) {
    // The passed Result must hold a value, since the arrow writes into its outcome.
    outcome->left_out = {{"notes/big.bin", "larger than 64 MiB"},
                         {"notes/manual/hard.md", "more than one hard link"}};
    return outcome;
  };
  const std::string named =
      ". Not committed: notes/big.bin (larger than 64 MiB); Not committed: notes/manual/hard.md "
      "(more than one hard link)";
  // Traced with counts {3, 4} and nothing committed or pushed: after a pull that brought changes
  // the answer is Pulled latest, without a remote it is No changes, and with a remote but no pull
  // it is a failure about a conflict. {2, 0} is a failed push, {0, 5} a failed pull and {0, 0} a
  // success.
  const Case cases[] = {
      {make_error(""), true, true, {}, false, "Git operation failed"},
      {outcome(true, false, "fatal: unable to access"),
       true,
       true,
       {},
       false,
       "Push failed: fatal: unable to access"},
      {outcome(true, true), true, true, {}, true, "Synced to Git"},
      {outcome(false, true), true, true, {}, true, "Pushed"},
      // The remote had everything already: no push of the user's to tell.
      {with(false, true, {}, {}, false), true, true, {}, true, "Pulled latest"},
      {with(false, true, {}, {}, false), false, true, {0, 0}, true, "No changes"},
      {refused(), false, true, {}, false, "The remote repository holds another history"},
      // The pull kept a copy before the push was refused: the copy is named.
      {[&] {
         Result<SyncOutcome> o = refused();
         o->kept = copies({"a.c1.md"});
         return o;
       }(),
       true,
       true,
       {},
       false,
       "The remote repository holds another history; kept 1 local version as a conflict copy: "
       "a.c1.md"},
      {outcome(true, false), true, false, {}, true, "Committed"},
      {outcome(false, false), true, true, {3, 4}, true, "Pulled latest"},
      {outcome(false, false), false, false, {3, 4}, true, "No changes"},
      {outcome(false, false),
       false,
       true,
       {3, 4},
       false,
       "Sync conflict: 3 ahead, 4 behind \u2014 manual resolution needed"},
      {outcome(false, false), false, true, {2, 0}, false, "Push failed: 2 commits unpushed"},
      {outcome(false, false), false, true, {0, 5}, false, "Pull failed: 5 commits behind"},
      {outcome(false, false), false, true, {0, 0}, true, "No changes"},
      {with(true, true, {}, copies({"a.c1.md", "b.c2.md"}), true),
       true,
       true,
       {},
       true,
       "Synced to Git; kept 2 local versions as conflict copies: a.c1.md, b.c2.md"},
      {with(false, true, {}, kept_note("n.md", true), true),
       true,
       true,
       {},
       true,
       "Pushed; kept n.md, edited here and deleted on another machine"},
      // A sync that went through did, whatever it left out; a failure failed.
      {left_out(outcome(true, true)), true, true, {}, true, "Synced to Git" + named},
      {left_out(outcome(false, true)), true, true, {}, true, "Pushed" + named},
      {left_out(with(false, true, {}, {}, false)), false, true, {0, 0}, true, "No changes" + named},
      {left_out(outcome(true, false, "fatal: unable to access")),
       true,
       true,
       {},
       false,
       "Push failed: fatal: unable to access" + named},
  };
  for (const Case& c : cases) {
    // Remote and counts are passed as functions, so the answer can be settled without asking for
    // them when an earlier fact decides. Both refer to `c` and are used within this round only.
    ManualSyncFacts facts{c.outcome, c.pulled, [&] { return c.remote; }, [&] { return c.counts; }};
    auto answer = manual_sync_answer(facts);
    EXPECT_EQ(answer.ok(), c.ok) << c.text;
    EXPECT_EQ(answer.ok() ? answer.value() : answer.error(), c.text);
  }
}

}  // namespace
}  // namespace penlore
