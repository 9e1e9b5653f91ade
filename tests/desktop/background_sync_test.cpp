/*
 * Checks what a background sync does to the repository and what it tells the application. The
 * payload tests pass hand-made outcomes to sync_end_payload and need no repository. The fixture
 * tests run real git in a temporary home: they spawn the work, wait for it to end, then read the
 * recorded events, the commits and the sync logs. Events reach the recorder only once it has been
 * set as the application handle or passed to the call, and they may be read only after the wait.
 */
#include "lib/background_sync.h"

#include <gtest/gtest.h>

#include "git_fixtures.h"
#include "lib/thread_guard.h"
#include "logs/crash_logs.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/logs.h"
#include "temp_home.h"
#include "utils/home.h"

namespace penlore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::sh_quote;

// With a remote, a commit gives "Synced" whether or not anything was pushed; without a commit,
// "Pushed" needs commits that were really sent. Without a remote only the commit counts, so the
// last row says "No changes" although pushed and sent are set.
TEST(SyncEndPayloadTest, StatusTexts) {
  struct Case {
    bool remote;
    bool committed;
    bool pushed;
    bool sent;  // the push sent commits, not only "Everything up-to-date"
    const char* message;
  };
  const Case cases[] = {
      {true, true, false, false, "Synced"},        {true, true, true, true, "Synced"},
      {true, false, true, true, "Pushed"},         {true, false, true, false, "No changes"},
      {true, false, false, false, "No changes"},   {false, true, false, false, "Saved locally"},
      {false, false, true, true, "No changes"},
  };
  auto outcome = [](bool committed, bool pushed, bool sent, MergeResolution kept = {}) {
    SyncOutcome o;
    o.committed = committed;
    o.pushed = pushed;
    o.sent = sent;
    o.kept = std::move(kept);
    return o;
  };
  for (const auto& c : cases) {
    auto payload = sync_end_payload(outcome(c.committed, c.pushed, c.sent), c.remote);
    EXPECT_TRUE(payload.ok);
    EXPECT_EQ(payload.message, c.message);
  }
  // An error with an empty text must still tell the user something, so a general message takes its
  // place.
  auto failed = sync_end_payload(Result<SyncOutcome>(make_error("")), false);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.message, "Git operation failed");
  // The commit succeeded here, but a push error outranks it: the payload fails and carries the
  // push's own text instead of "Synced".
  SyncOutcome failed_push = outcome(true, false, false);
  failed_push.push_error = "remote: boom";
  auto push = sync_end_payload(failed_push, true);
  EXPECT_FALSE(push.ok);
  EXPECT_EQ(push.message, "remote: boom");

  // What the merge kept is named after the status.
  auto kept = sync_end_payload(
      outcome(true, true, true, [] {
        MergeResolution kept;
        kept.add(KeptKind::local_copy, "a.conflict-20261213T101010-box.md", "a.md");
        kept.add(KeptKind::kept_deleted_here, "b.md");
        return kept;
      }()),
      true);
  EXPECT_TRUE(kept.ok);
  // The status comes first, then one part for each kind of kept file, joined by "; ". A conflict
  // copy is named by the copy's name, not by the file it was made from.
  EXPECT_EQ(kept.message,
            "Synced; kept 1 local version as a conflict copy: a.conflict-20261213T101010-box.md; "
            "kept b.md, deleted here and edited on another machine");

  // A refusal is the answer as it stands, with nothing sent.
  SyncOutcome refused = outcome(true, false, false);
  // The outcome has a commit too, which would read "Synced" with this remote; the refusal takes
  // the place of that status.
  refused.refusal = "The remote repository holds another history";
  auto refusal = sync_end_payload(refused, true);
  EXPECT_FALSE(refusal.ok);
  EXPECT_EQ(refusal.message, "The remote repository holds another history");
  // A copy the pull kept before the refusal is named with it.
  refused.kept.add(KeptKind::local_copy, "a.conflict-20261213T101010-box.md", "a.md");
  auto refused_with_copy = sync_end_payload(refused, true);
  EXPECT_FALSE(refused_with_copy.ok);
  EXPECT_EQ(refused_with_copy.message,
            "The remote repository holds another history; kept 1 local version as a conflict "
            "copy: a.conflict-20261213T101010-box.md");

  // Files the commit left out are named after the status, which stays what
  // it was: a sync that went through did, a refused one was refused.
  SyncOutcome left_out = outcome(true, true, true);
  left_out.left_out = {{"notes/manual/hard.md", "more than one hard link"}};
  auto named = sync_end_payload(left_out, true);
  EXPECT_TRUE(named.ok);
  EXPECT_EQ(named.message, "Synced. Not committed: notes/manual/hard.md (more than one hard link)");
  // Now the outcome holds a refusal, a kept copy and a left-out file at once.
  refused.left_out = left_out.left_out;
  auto refused_named = sync_end_payload(refused, true);
  EXPECT_FALSE(refused_named.ok);
  // rfind with position 0 matches only at the start, so this checks that the refusal leads the
  // message and leaves the wording after it open.
  EXPECT_EQ(refused_named.message.rfind("The remote repository holds another history", 0), 0u);
}

// A name whose bytes are not UTF-8 ("café" in Latin-1) is named in text
// that goes through JSON and comes back the same, wherever the payload
// quotes it.
TEST(SyncEndPayloadTest, ANameNotInUtf8IsNamedInTextThatComesBackFromJson) {
  // In UTF-8 the byte E9 opens a three-byte character, so with "." or "-" after it the name is
  // invalid. The message must hold the four characters \xE9 in place of that byte.
  const std::string latin1 = std::string("notes/caf") + '\xE9';
  SyncOutcome kept;
  kept.committed = kept.pushed = kept.sent = true;
  kept.kept.add(KeptKind::local_copy, latin1 + ".conflict-20261213T101010-box.md", latin1 + ".md");
  kept.kept.add(KeptKind::kept_edited_here, latin1 + "-2.md");
  SyncOutcome postponed;
  postponed.postponed = latin1 + ".md";
  SyncOutcome left_out;
  left_out.committed = true;
  left_out.left_out = {{latin1 + ".md", "more than one hard link"}};
  // Each outcome brings the name into the message by another way: the files a merge kept, the
  // postponed file, and the list of files left out.
  for (const SyncOutcome& outcome : {kept, postponed, left_out}) {
    const Json payload = sync_end_payload(outcome, true);
    const std::string message = payload["message"].get<std::string>();
    EXPECT_NE(message.find("notes/caf\\xE9"), std::string::npos) << json_text(payload);
    // Printing and parsing must give back an equal payload; a raw E9 byte left in the message
    // would not be valid JSON text.
    EXPECT_EQ(Json::parse(json_text(payload)), payload) << json_text(payload);
  }
}

// Gives each test its own home, with a git repository and the data layout in it but no remote. The
// application handle is left to the tests, because one of them checks a sync that runs without it.
class BackgroundSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before any sync, since git needs a name and an email address to commit.
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(dir)), 0);
    ASSERT_TRUE(create_layout(dir).ok());
  }

  // Names the bare repository both as git's origin and in the data directory's own config. A test
  // that skips this call runs as a folder without a remote.
  void add_origin() {
    origin = testing::make_bare_remote(home.path() / "origin.git");
    testing::run_shell("git -C " + sh_quote(dir) + " remote add origin " + sh_quote(origin));
    testing::write_repo_config(dir, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
  }

  // Runs one note-change sync to its end and returns its two events.
  std::vector<RecordedEvent> sync_note(const std::string& message) {
    // Drops the events of earlier syncs, so that callers can count on index 0 being the start and
    // index 1 the end of this one.
    app->clear();
    spawn_background_sync(dir, message);
    EXPECT_TRUE(wait_for_background_work(60s));
    return app->events();
  }

  // Joins name and payload so that one comparison covers both; an event without data prints as
  // "null".
  static std::string text(const RecordedEvent& e) { return e.name + " " + json_text(e.payload); }

  testing::TempHome home;
  fs::path dir = home.data_dir();
  fs::path origin;
  std::shared_ptr<RecordingEmitter> app = std::make_shared<RecordingEmitter>();
};

TEST_F(BackgroundSyncTest, WithoutRemoteSavedLocallyThenNoChanges) {
  set_app_handle(app);
  testing::write_file(dir / "notes/manual/a.md", "# A\n");
  auto events = sync_note("note: a");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(text(events[0]), "git-sync-start null");
  EXPECT_EQ(text(events[1]), R"(git-sync-end {"ok":true,"message":"Saved locally"})");
  // Nothing was written since the first sync, so there is nothing to commit and the text changes
  // from "Saved locally" to "No changes".
  events = sync_note("note: again");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(text(events[1]), R"(git-sync-end {"ok":true,"message":"No changes"})");
}

TEST_F(BackgroundSyncTest, WithBareRemoteSyncedThenNothingToTell) {
  set_app_handle(app);
  add_origin();
  testing::write_file(dir / "notes/manual/a.md", "# A\n");
  auto events = sync_note("note: a");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(text(events[1]), R"(git-sync-end {"ok":true,"message":"Synced"})");
  // The remote has everything: nothing was pushed, so "Pushed" is not said.
  events = sync_note("note: nothing");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(text(events[1]), R"(git-sync-end {"ok":true,"message":"No changes"})");
  // The newest commit on the remote still has the first message, so the second sync did not make
  // an empty commit.
  EXPECT_EQ(testing::shell_output("git -C " + sh_quote(origin) + " log -1 --format=%s main"),
            "note: a");
}

TEST_F(BackgroundSyncTest, RejectedPushFailsWithOneSyncLog) {
  set_app_handle(app);
  add_origin();
  // A pre-receive hook that exits with a nonzero status makes git refuse the whole push, so the
  // sync gets past its commit and fails at the remote.
  testing::write_file(origin / "hooks/pre-receive",
                      "#!/bin/sh\necho 'rejected by policy' >&2\nexit 1\n");
  // Git ignores a hook that is not executable; without this the push would go through.
  fs::permissions(origin / "hooks/pre-receive", fs::perms::owner_all);
  testing::write_file(dir / "notes/manual/a.md", "# A\n");
  auto events = sync_note("note: a");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, kGitSyncEndEvent);
  EXPECT_FALSE(events[1].payload["ok"].get<bool>());
  // Only checks that there is a text, since its wording comes partly from git.
  EXPECT_NE(events[1].payload["message"].get<std::string>(), "");

  auto logs = get_sync_logs();
  ASSERT_TRUE(logs.ok()) << logs.error();
  ASSERT_EQ(logs->size(), 1u);
  EXPECT_NE(logs->front().content.find("Operation: background sync"), std::string::npos);
  EXPECT_NE(logs->front().content.find("Result: failed"), std::string::npos);
}

// A commit checked out by hand: every save's sync says why nothing was
// committed and how to end it, once, and the saves stay in the folder.
TEST_F(BackgroundSyncTest, AHeadOnNoBranchIsToldAtEverySaveAndNothingIsCommitted) {
  set_app_handle(app);
  add_origin();
  testing::write_file(dir / "notes/manual/a.md", "# A\n");
  // A first sync on the branch gives main a commit, which the checkout below can then detach from.
  ASSERT_EQ(text(sync_note("note: a")[1]), R"(git-sync-end {"ok":true,"message":"Synced"})");
  testing::run_shell("git -C " + sh_quote(dir) + " checkout -q --detach");
  const std::string head = testing::shell_output("git -C " + sh_quote(dir) + " rev-parse HEAD");
  const std::string told =
      "Not synced: HEAD names no branch (a commit was checked out by hand), so nothing was "
      "committed, pulled or pushed, and what was written here stays in the folder. Run `git "
      "checkout main` in " +
      home_relative_text(dir) + ", then sync again.";
  for (const char* line : {"first save", "second save"}) {
    // Each round writes different text, so there is something to commit both times and a repeated
    // message cannot come from an unchanged folder.
    testing::write_file(dir / "notes/manual/a.md", std::string("# A\n\n") + line + "\n");
    const auto events = sync_note("note: a");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].payload, (Json{{"ok", false}, {"message", told}}));
  }
  // HEAD has not moved and the file holds the second text: the refused syncs neither committed the
  // saves nor undid them.
  EXPECT_EQ(testing::shell_output("git -C " + sh_quote(dir) + " rev-parse HEAD"), head);
  EXPECT_EQ(testing::read_file(dir / "notes/manual/a.md"), "# A\n\nsecond save\n");
  auto logs = get_sync_logs();
  ASSERT_TRUE(logs.ok()) << logs.error();
  // One log for each refused save; the successful sync at the start left none.
  EXPECT_EQ(logs->size(), 2u);
}

// No handle is set, so there are no events to read and the commit itself has to show that the sync
// ran.
TEST_F(BackgroundSyncTest, WithoutApplicationHandleNoEventsButTheCommitIsMade) {
  testing::write_file(dir / "notes/manual/a.md", "# A\n");
  spawn_background_sync(dir, "note: quiet");
  ASSERT_TRUE(wait_for_background_work(60s));
  EXPECT_EQ(testing::shell_output("git -C " + sh_quote(dir) + " log -1 --format=%s"),
            "note: quiet");
}

// The third argument decides whether a start event is sent: two jobs give one start but two ends.
// A job's text becomes the message of its end event, and an error's text does the same with ok set
// to false.
TEST_F(BackgroundSyncTest, ReportedWorkBracketsTheWorkWithItsText) {
  spawn_reported_git_work("tray capture", app, true,
                          [] { return Result<std::string>(std::string("2 new, 0 updated")); });
  spawn_reported_git_work("remote init", app, false, [] {
    return Result<std::string>(make_error("Penlore not initialized"));
  });
  ASSERT_TRUE(wait_for_background_work(10s));
  auto starts = app->events_named(kGitSyncStartEvent);
  auto ends = app->events_named(kGitSyncEndEvent);
  EXPECT_EQ(starts.size(), 1u);
  ASSERT_EQ(ends.size(), 2u);
  // The jobs run in the background and may end in either order, so their texts are compared as a
  // set.
  std::set<std::string> texts{json_text(ends[0].payload), json_text(ends[1].payload)};
  EXPECT_TRUE(texts.count(R"({"ok":true,"message":"2 new, 0 updated"})"));
  EXPECT_TRUE(texts.count(R"({"ok":false,"message":"Penlore not initialized"})"));
}

// An exception that leaves a thread's function would normally end the whole process. Here it has
// to be caught, and the thread still counted as finished, or the wait below would run out and
// return false.
TEST(ThreadGuardTest, AThrowingThreadEndsAloneAndIsCounted) {
  testing::TempHome home;
  spawn_detached("thrower", [] { throw std::runtime_error("thread broke"); });
  EXPECT_TRUE(wait_for_background_work(10s));
  // The process goes on; a crash log of kind "panic" holds the message.
  auto logs = get_crash_logs();
  ASSERT_TRUE(logs.ok());
  // The temporary home starts without crash logs, so the single entry belongs to this thread.
  ASSERT_EQ(logs->size(), 1u);
  EXPECT_NE(logs->front().content.find("thread broke"), std::string::npos);
}

}  // namespace
}  // namespace penlore
