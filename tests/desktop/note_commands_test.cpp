// The note, clip, plan and attachment commands through the dispatcher, with
// a real repository (and a bare remote where the push matters), the index
// and the events of the background commit.
#include <gtest/gtest.h>

#include "commands/command_rows.h"
#include "commands/files/index_after_write.h"
#include "git_fixtures.h"
#include "lib/dispatcher.h"
#include "lib/thread_guard.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "sync/machine_name.h"
#include "temp_home.h"
#include "utils/local_time_format.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;

// Holds what the dispatcher's callback delivered. If no callback came, ok stays false and the
// value is null, so text() gives "null" and matches no expected error. An error string is shown
// bare, while a string returned as a success would appear in JSON quotes.
struct NoteAnswer {
  bool ok = false;
  Json value;
  // The answer as the page sees it: the JSON result, or the error text.
  std::string text() const { return ok || !value.is_string() ? json_text(value) : value.get<std::string>(); }
};

// Sends each command through the dispatcher against a real git repository and lets the background
// commit finish before anything is checked. A test can therefore compare the answer, the files,
// the index, the last commit and the events of one command without races.
class NoteCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder is installed before any command runs, since the events the tests compare are
    // read from it.
    set_app_handle(app);
    // Git refuses to commit without an author, and the temporary home has no configuration of its
    // own, so an identity is written before the first commit.
    testing::write_git_identity(home.path());
    // The branch is named outright because git's default differs between setups, while add_origin
    // and the pushes below rely on main.
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(dir)), 0);
    ASSERT_TRUE(create_layout(dir));
  }

  // The remote is entered twice, in git's own configuration and in that of the application. Tests
  // that skip this call stay local and end with "Saved locally" instead of "Synced".
  void add_origin() {
    origin = testing::make_bare_remote(home.path() / "origin.git");
    testing::run_shell("git -C " + sh_quote(dir) + " remote add origin " + sh_quote(origin));
    testing::write_repo_config(dir, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");
  }

  // Runs one command and waits for the threads it started.
  NoteAnswer run(const std::string& name, Json args) {
    // The recorder is emptied first, so events() speaks of this command only.
    app->clear();
    CommandRequest request;
    request.name = name;
    request.args = std::move(args);
    NoteAnswer answer;
    invoke_command(std::move(request), [&](bool ok, Json value) { answer = {ok, std::move(value)}; });
    // The wait has to stand before the return: the callback holds the local answer by reference,
    // and the commit, index and events the tests look at next come from the background threads.
    EXPECT_TRUE(wait_for_background_work(60s));
    return answer;
  }

  // The events of the last command, one "name payload" text each.
  std::vector<std::string> events() const {
    // An event without data has a null payload and becomes, for example, "git-sync-start null".
    std::vector<std::string> out;
    for (const auto& e : app->events()) out.push_back(e.name + " " + json_text(e.payload));
    return out;
  }

  // The whole message, up to the trailer that names the machine; that
  // trailer must be there.
  std::string last_commit_message(const fs::path& repo) const {
    // The format %B prints the raw message, subject and body. The trailer is cut off so that tests
    // compare only their own text; if it is missing, the whole message is returned and the failed
    // comparison shows it.
    const std::string whole = shell_output("git -C " + sh_quote(repo) + " log -1 --format=%B");
    const std::string trailer = "\n\nPenlore-Machine: " + short_host_name();
    EXPECT_TRUE(whole.ends_with(trailer)) << whole;
    return whole.ends_with(trailer) ? whole.substr(0, whole.size() - trailer.size()) : whole;
  }

  // Paths of the index rows under `folder`, read without refreshing it.
  std::vector<std::string> indexed(const std::string& folder) const {
    std::vector<std::string> paths;
    auto db = open_index(dir);
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(db);
    auto page = list_folder_page(db.value(), folder, 0, 100);
    EXPECT_TRUE(page);
    for (const auto& entry : page->entries) paths.push_back(entry.first);
    return paths;
  }

  // dir is computed from home, so home has to be declared before it.
  testing::TempHome home;
  const fs::path dir = home.data_dir();
  fs::path origin;
  std::shared_ptr<RecordingEmitter> app = std::make_shared<RecordingEmitter>();
};

// The events of a successful commit without a remote, in the order they are sent. A command that
// changed favorites sends one more in front of them.
const std::vector<std::string> kSavedLocally = {
    "git-sync-start null", R"(git-sync-end {"ok":true,"message":"Saved locally"})"};

TEST_F(NoteCommandsTest, CreateNoteWritesIndexesCommitsAndReports) {
  // 63 characters, five of them outside the Basic Multilingual Plane; the
  // commit message takes the first 50, the line break included.
  const std::string first_50 = "𝄞😀🎉🚀✨ zebra-findme first line\nsecond line goes on ";
  // The added words lie past the fiftieth character, so they must be in the file but not in the
  // commit message.
  const std::string content = first_50 + "and on and on";
  // The note's row goes into the index the data directory has.
  refresh_search_index(dir);
  auto answer = run("create_note", {{"content", content}});
  ASSERT_TRUE(answer.ok) << answer.text();
  const std::string rel = "notes/scratch/" + format_local_time(now(), "%Y-%m-%d") + "-001.md";
  EXPECT_EQ(answer.text(),
            R"({"success":true,"path":")" + rel + R"(","message":"Note created: )" + rel + R"("})");
  // The file starts with front matter that the command adds; the content follows it unshortened.
  const std::string text = read_file(dir / rel);
  EXPECT_TRUE(text.starts_with("---\ndate: ")) << text;
  EXPECT_NE(text.find(content), std::string::npos);

  // The row is read straight from the index, so it must have been put there by the command itself.
  EXPECT_EQ(indexed("notes/scratch"), std::vector<std::string>{rel});
  // The search term is the second half of "zebra-findme", so the hit also shows that a word after
  // a hyphen can be found by itself.
  auto hits = search_documents(dir, "findme", "all", 10);
  ASSERT_TRUE(hits) << hits.error();
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].file_path, rel);

  // first_50 ends in a space, and the message is expected to keep it. Git's usual message cleanup
  // strips spaces at line ends, so the text has to reach the commit without it.
  EXPECT_EQ(last_commit_message(dir), "note: " + first_50);
  EXPECT_EQ(events(), kSavedLocally);
}

TEST_F(NoteCommandsTest, CreateManualNewAndAppendPushToTheRemote) {
  add_origin();
  auto created = run("create_manual", {{"title", "Release Plan"}, {"content", "step one"}, {"append", false}});
  ASSERT_TRUE(created.ok) << created.text();
  const std::string rel = created.value["path"];
  EXPECT_EQ(created.value["message"], "Manual saved: " + rel);
  // The message is read from the bare remote, not from the working repository, so it proves the
  // push as well as the commit.
  EXPECT_EQ(last_commit_message(origin), "manual: create Release Plan");
  EXPECT_EQ(events(), (std::vector<std::string>{"git-sync-start null",
                                                R"(git-sync-end {"ok":true,"message":"Synced"})"}));

  // The same title with append set has to land in the same file, and the remote must show a second
  // commit, this time with the word update.
  auto appended = run("create_manual", {{"title", "Release Plan"}, {"content", "step two"}, {"append", true}});
  ASSERT_TRUE(appended.ok) << appended.text();
  EXPECT_EQ(appended.value["path"], rel);
  EXPECT_EQ(last_commit_message(origin), "manual: update Release Plan");
  const std::string text = read_file(dir / rel);
  EXPECT_NE(text.find("step one"), std::string::npos);
  EXPECT_NE(text.find("step two"), std::string::npos);
}

TEST_F(NoteCommandsTest, UpdateNoteRefreshesUpdatedAndRefusesMissingFiles) {
  write_file(dir / "notes/manual/a.md", "---\ntitle: A\nupdated: 2020-01-01T00:00:00+00:00\n---\n\nold\n");
  // The stamp in the file has whole seconds only. Without rounding down, a save within the same
  // second would seem to lie before the start.
  const TimePoint before = std::chrono::floor<std::chrono::seconds>(now());
  auto saved = run("update_note", {{"filePath", "notes/manual/a.md"},
                                   {"content", "---\ntitle: A\nupdated: 2020-01-01T00:00:00+00:00\n---\n\nnew\n"}});
  ASSERT_TRUE(saved.ok) << saved.text();
  EXPECT_EQ(saved.text(), R"({"success":true,"path":"notes/manual/a.md","message":"Note saved"})");
  const std::string text = read_file(dir / "notes/manual/a.md");
  // "updated: " is nine characters long, and a stamp such as 2020-01-01T00:00:00+00:00 has 25.
  const std::string stamp = text.substr(text.find("updated: ") + 9, 25);
  EXPECT_NE(stamp, "2020-01-01T00:00:00+00:00");
  // The times are compared as text, which works because the year comes first and each part has a
  // fixed width. The first 19 characters leave out the offset, and a shorter text that is
  // otherwise equal sorts first, so the same second passes.
  EXPECT_GE(stamp, timestamp_text(before).substr(0, 19)) << text;
  EXPECT_NE(text.find("new"), std::string::npos);
  EXPECT_EQ(last_commit_message(dir), "edit: notes/manual/a.md");
  EXPECT_EQ(events(), kSavedLocally);

  auto missing = run("update_note", {{"filePath", "notes/manual/none.md"}, {"content", "x"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text(), "File not found: notes/manual/none.md");
  EXPECT_FALSE(fs::exists(dir / "notes/manual/none.md"));
  // A refused command must not start a commit, so not even git-sync-start is sent.
  EXPECT_TRUE(events().empty());
}

TEST_F(NoteCommandsTest, DeleteNoteTakesTheImportedFileAlong) {
  write_file(dir / "imports/report.pdf.md", "# report.pdf\n");
  write_file(dir / "imports/report.pdf", "%PDF");
  write_file(dir / "imports/notes.md", "# notes\n");
  write_file(dir / "imports/notes", "stays");
  // Gives the repository a first commit before the deletions.
  ASSERT_TRUE(run("create_note", {{"content", "seed"}}).ok);
  refresh_search_index(dir);
  // Two rows for four files: the two .md files are listed, report.pdf and notes are not.
  ASSERT_EQ(indexed("imports").size(), 2u);

  auto deleted = run("delete_note", {{"filePath", "imports/report.pdf.md"}});
  ASSERT_TRUE(deleted.ok) << deleted.text();
  EXPECT_EQ(deleted.text(), R"({"success":true,"path":"imports/report.pdf.md","message":"Note deleted"})");
  EXPECT_FALSE(fs::exists(dir / "imports/report.pdf"));
  EXPECT_EQ(last_commit_message(dir), "delete: imports/report.pdf.md");
  EXPECT_EQ(events(), kSavedLocally);

  ASSERT_TRUE(run("delete_note", {{"filePath", "imports/notes.md"}}).ok);
  EXPECT_EQ(read_file(dir / "imports/notes"), "stays");
  EXPECT_TRUE(indexed("imports").empty());
  // ls-files prints what git tracks, so the deleted notes and the PDF are gone from the repository
  // too, not just from the disk. The file notes stays tracked because its name has no extension
  // and is no companion.
  EXPECT_EQ(shell_output("git -C " + sh_quote(dir) + " ls-files imports"), "imports/notes");
}

TEST_F(NoteCommandsTest, DeleteClipAndClipsRemoveScreenshotsAndIndexRows) {
  const fs::path day = dir / "clips/2024-05-01";
  write_file(day / "10-00-00.md", "---\nsource: clipboard-image\n---\n\n![Screenshot](10-00-00.png)\n");
  write_file(day / "10-00-00.png", "png");
  write_file(day / "11-00-00.md", "---\nsource: clipboard\n---\n\nhello\n");
  write_file(day / "12-00-00.md", "---\nsource: clipboard\n---\n\nworld\n");
  refresh_search_index(dir);
  // Three clips and one picture give three rows; the picture has none of its own.
  ASSERT_EQ(indexed("clips").size(), 3u);

  auto one = run("delete_clip", {{"filePath", "\\clips\\2024-05-01\\10-00-00.md"}});
  ASSERT_TRUE(one.ok) << one.text();
  EXPECT_EQ(one.text(), R"({"success":true,"path":"clips/2024-05-01/10-00-00.md","message":"Clip deleted"})");
  EXPECT_FALSE(fs::exists(day / "10-00-00.png"));
  EXPECT_EQ(last_commit_message(dir), "delete clip: clips/2024-05-01/10-00-00.md");
  EXPECT_EQ(events(), kSavedLocally);
  // The row is gone right after the command, with no refresh in between, which is the effect of
  // index_now for clips.
  EXPECT_EQ(indexed("clips").size(), 2u);

  // The two paths are written differently, one with a leading slash, and come back in one form.
  // Both deletions share a single commit.
  auto both = run("delete_clips", {{"filePaths", {"/clips/2024-05-01/11-00-00.md", "clips/2024-05-01/12-00-00.md"}}});
  ASSERT_TRUE(both.ok) << both.text();
  EXPECT_EQ(both.text(),
            R"({"success":true,"path":"clips/2024-05-01/11-00-00.md,clips/2024-05-01/12-00-00.md","message":"Deleted 2 clips"})");
  EXPECT_EQ(last_commit_message(dir), "delete clips: 2");
  EXPECT_TRUE(indexed("clips").empty());

  // An empty selection is an error, not a success with nothing done.
  auto none = run("delete_clips", {{"filePaths", Json::array()}});
  EXPECT_EQ(none.text(), "No clips selected");
}

// A failure halfway is the one case here where an error answer comes with a commit: a.md is
// already gone, so its deletion is committed with the count 1, while b.md after the missing path
// remains.
TEST_F(NoteCommandsTest, DeleteClipsCommitsWhatWentBeforeAFailure) {
  write_file(dir / "clips/a.md", "a");
  write_file(dir / "clips/b.md", "b");
  auto partial = run("delete_clips", {{"filePaths", {"clips/a.md", "clips/gone.md", "clips/b.md"}}});
  EXPECT_FALSE(partial.ok);
  EXPECT_EQ(partial.text(), "File not found: clips/gone.md");
  EXPECT_FALSE(fs::exists(dir / "clips/a.md"));
  EXPECT_TRUE(fs::exists(dir / "clips/b.md"));
  EXPECT_EQ(last_commit_message(dir), "delete clips: 1");
  EXPECT_EQ(events(), kSavedLocally);
}

TEST_F(NoteCommandsTest, DeletePlanWithAndWithoutItsSource) {
  const fs::path claude = home.path() / ".claude/plans";
  const fs::path cursor = home.path() / ".cursor/plans";
  write_file(dir / "plans/claude/p.md", "# p\n");
  write_file(claude / "p.md", "# p\n");
  write_file(dir / "plans/cursor/q.md", "# q\n");
  write_file(cursor / "q.md", "# q\n");
  write_file(dir / "plans/flat.md", "# flat\n");
  write_file(claude / "flat.md", "# flat\n");
  write_file(cursor / "flat.md", "# flat\n");

  auto with_source = run("delete_plan", {{"filePath", "plans/claude/p.md"}, {"deleteSource", true}});
  ASSERT_TRUE(with_source.ok) << with_source.text();
  EXPECT_EQ(with_source.text(), R"({"success":true,"path":"plans/claude/p.md","message":"Plan deleted"})");
  EXPECT_FALSE(fs::exists(claude / "p.md"));
  EXPECT_EQ(last_commit_message(dir), "delete plan: plans/claude/p.md");
  EXPECT_EQ(events(), kSavedLocally);

  // A null deleteSource counts as false: the plan goes and its source stays.
  ASSERT_TRUE(run("delete_plan", {{"filePath", "plans/cursor/q.md"}, {"deleteSource", nullptr}}).ok);
  EXPECT_TRUE(fs::exists(cursor / "q.md"));
  EXPECT_FALSE(fs::exists(dir / "plans/cursor/q.md"));

  // A plan directly under plans does not say which source folder it came from, so its file is
  // removed from both.
  ASSERT_TRUE(run("delete_plan", {{"filePath", "plans/flat.md"}, {"deleteSource", true}}).ok);
  EXPECT_FALSE(fs::exists(claude / "flat.md"));
  EXPECT_FALSE(fs::exists(cursor / "flat.md"));

  EXPECT_EQ(run("delete_plan", {{"filePath", "notes/x.md"}}).text(), "Invalid plan path");
}

// A favorite that outlived its document would pass its star to the next note with the same name.
// This test deletes documents through each of the four commands and checks that the favorites go
// too, within the same commit.
TEST_F(NoteCommandsTest, DeletingADocumentTakesItsFavoritesInTheSameCommit) {
  write_file(dir / "clips/a.md", "a\n");
  write_file(dir / "clips/b.md", "b\n");
  write_file(dir / "plans/p.md", "# p\n");
  write_file(dir / "imports/photo.png.md", "![photo.png](photo.png)\n");
  write_file(dir / "imports/photo.png", "png");
  write_file(dir / "notes/manual/kept.md", "# kept\n");
  auto starred = [&](const std::string& rel) {
    return run("get_favorite_status", {{"relPath", rel}}).value == Json(true);
  };
  // The ASSERT inside leaves only this lambda, not the test; it is allowed here because the lambda
  // returns nothing.
  auto star = [&](const Json& args) {
    Json with = args;
    with["favorited"] = true;
    ASSERT_TRUE(run("set_favorite", with).ok) << json_text(args);
  };
  const std::string note = run("create_note", {{"content", "first"}}).value["path"];
  star({{"relPath", note}});
  // Starred by its absolute path as well: both go.
  star({{"absolutePath", (dir / note).string()}});
  // With the two stars on the scratch note, these six make eight favorites.
  for (const char* rel : {"clips/a.md", "clips/b.md", "plans/p.md", "imports/photo.png.md",
                          "imports/photo.png", "notes/manual/kept.md"}) {
    star({{"relPath", rel}});
  }

  struct Case {
    const char* command;
    Json args;
    std::vector<std::string> unstarred;
    const char* favorites_left;  // item files in the repository
  };
  // The rows run in order and the count falls along: of eight item files the note takes two and
  // leaves 6, then each single document takes one down to 3, and the import takes two, its own and
  // that of its picture, leaving only kept.md.
  const Case cases[] = {
      {"delete_note", {{"filePath", note}}, {note}, "6"},
      {"delete_clip", {{"filePath", "clips/a.md"}}, {"clips/a.md"}, "5"},
      {"delete_clips", {{"filePaths", {"clips/b.md"}}}, {"clips/b.md"}, "4"},
      {"delete_plan", {{"filePath", "plans/p.md"}}, {"plans/p.md"}, "3"},
      {"delete_note", {{"filePath", "imports/photo.png.md"}}, {"imports/photo.png.md", "imports/photo.png"}, "1"},
  };
  for (const auto& c : cases) {
    auto answer = run(c.command, c.args);
    ASSERT_TRUE(answer.ok) << c.command << ": " << answer.text();
    // favorites-changed is expected before the sync events, and just once, even where two
    // favorites were removed.
    EXPECT_EQ(events(), (std::vector<std::string>{"favorites-changed null", kSavedLocally[0],
                                                  kSavedLocally[1]}))
        << c.command;
    for (const auto& rel : c.unstarred) EXPECT_FALSE(starred(rel)) << rel;
    // The favorite's file went in the deletion's own commit: nothing is left.
    EXPECT_EQ(shell_output("git -C " + sh_quote(dir) + " status --porcelain"), "") << c.command;
    // The count comes from what git tracks, so a favorite file deleted on disk but not committed
    // would be noticed by the status check above.
    EXPECT_EQ(shell_output("git -C " + sh_quote(dir) + " ls-files favorites | wc -l"), c.favorites_left)
        << c.command;
  }
  EXPECT_FALSE(starred(note));
  // The star set through the absolute path is asked for separately, since a deletion that handled
  // relative paths only would leave it behind.
  auto by_path = run("get_favorite_status", {{"absolutePath", (dir / note).string()}});
  EXPECT_EQ(by_path.value, Json(false));
  // The day's next scratch note takes the deleted one's number, unstarred.
  EXPECT_EQ(run("create_note", {{"content", "second"}}).value["path"], note);
  // The second note has the deleted one's path; a star here would mean that a favorite had
  // survived the deletion.
  EXPECT_FALSE(starred(note));
  EXPECT_TRUE(starred("notes/manual/kept.md"));
}

// A favorite keeps its name reserved even when its file is gone, because a new note there would
// appear starred without anyone having starred it.
TEST_F(NoteCommandsTest, ANewNoteNeverTakesTheNameOfAFavorite) {
  std::vector<std::string> notes;
  for (const char* content : {"one", "two", "three"}) {
    notes.push_back(run("create_note", {{"content", content}}).value["path"]);
  }
  // Cutting "001.md" from the first path leaves the folder, the day and the last hyphen, to which
  // the tests below add a number.
  const std::string prefix = notes[0].substr(0, notes[0].size() - std::string("001.md").size());
  auto starred = [&](const std::string& rel) {
    return run("get_favorite_status", {{"relPath", rel}}).value == Json(true);
  };
  ASSERT_TRUE(run("set_favorite", {{"relPath", notes[2]}, {"favorited", true}}).ok);
  // Deleted outside the application: the favorite stays, its file missing.
  fs::remove(dir / notes[2]);
  // A favorite of an earlier version, in the older list file, holds its name too.
  write_file(dir / "favorites/index.json",
             "[\n  {\n    \"target_id\": \"sync:" + prefix + "004.md\",\n    \"rel_path\": \"" + prefix +
                 "004.md\",\n    \"source_type\": \"note\"\n  }\n]");

  // Numbers 001 and 002 are files, 003 is held by the favorite whose file is missing, and 004 by
  // the entry in the list file, so 005 is the first free one.
  const std::string next = run("create_note", {{"content", "four"}}).value["path"];
  EXPECT_EQ(next, prefix + "005.md");
  EXPECT_FALSE(starred(next));
  EXPECT_TRUE(starred(notes[2]));
  auto listed = run("list_favorites", Json::object());
  ASSERT_TRUE(listed.ok) << listed.text();
  // The favorite has to stay listed, marked as not existing, so that the user can still see and
  // unstar it.
  bool missing_listed = false;
  for (const auto& item : listed.value) {
    if (item["rel_path"] == notes[2]) missing_listed = item["exists"] == Json(false);
  }
  EXPECT_TRUE(missing_listed) << listed.text();
  // Once unstarred, the name is free again.
  ASSERT_TRUE(run("set_favorite", {{"relPath", notes[2]}, {"favorited", false}}).ok);
  // With 003 free again the new note takes it although 005 exists: the lowest free number wins,
  // not the highest plus one.
  EXPECT_EQ(run("create_note", {{"content", "five"}}).value["path"], notes[2]);
}

TEST_F(NoteCommandsTest, PathsThatLeaveTheDataDirectoryAreRefused) {
  const fs::path outside = home.path() / "outside";
  write_file(outside / "victim.md", "keep");
  write_file(home.path() / "x.md", "keep");
  for (const char* folder : {"notes", "clips", "plans"}) {
    fs::create_directories(dir / folder);
    // The same link in each of the three folders gives a well-formed path that still leads out,
    // which the checks on the path's form alone cannot notice.
    fs::create_directory_symlink(outside, dir / folder / "out");
  }
  const std::string abs = (outside / "victim.md").string();
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  const std::string leave = "Path must not leave the data directory: ";
  // Note commands name the path in all their refusals. Clip and plan commands first check the form
  // and answer with the short text, so only the linked path reaches the message that names it.
  // delete_clips gives the same errors as delete_clip.
  const Case cases[] = {
      {"update_note", {{"filePath", abs}, {"content", "x"}}, "Path must be relative to the data directory: " + abs},
      {"update_note", {{"filePath", "../x.md"}, {"content", "x"}}, leave + "../x.md"},
      {"update_note", {{"filePath", "notes/out/victim.md"}, {"content", "x"}}, leave + "notes/out/victim.md"},
      {"delete_note", {{"filePath", abs}}, "Path must be relative to the data directory: " + abs},
      {"delete_note", {{"filePath", "../x.md"}}, leave + "../x.md"},
      {"delete_note", {{"filePath", "notes/out/victim.md"}}, leave + "notes/out/victim.md"},
      {"delete_clip", {{"filePath", abs}}, "Invalid clip path"},
      {"delete_clip", {{"filePath", "../x.md"}}, "Invalid clip path"},
      {"delete_clip", {{"filePath", "clips/out/victim.md"}}, leave + "clips/out/victim.md"},
      {"delete_clips", {{"filePaths", {abs}}}, "Invalid clip path"},
      {"delete_clips", {{"filePaths", {"../x.md"}}}, "Invalid clip path"},
      {"delete_clips", {{"filePaths", {"clips/out/victim.md"}}}, leave + "clips/out/victim.md"},
      {"delete_plan", {{"filePath", abs}, {"deleteSource", true}}, "Invalid plan path"},
      {"delete_plan", {{"filePath", "../x.md"}}, "Invalid plan path"},
      {"delete_plan", {{"filePath", "plans/out/victim.md"}}, leave + "plans/out/victim.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + json_text(c.args));
    auto answer = run(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text(), c.error);
    // No event means that the command stopped before the background commit, not merely that the
    // commit had nothing to do.
    EXPECT_TRUE(events().empty());
  }
  EXPECT_EQ(read_file(outside / "victim.md"), "keep");
  EXPECT_EQ(read_file(home.path() / "x.md"), "keep");
}

TEST_F(NoteCommandsTest, TheRepositorysOwnFilesAreRefused) {
  add_origin();
  ASSERT_EQ(testing::run_shell("git -C " + sh_quote(dir) + " add -A && git -C " + sh_quote(dir) +
                               " commit -qm init"),
            0);
  // These two have a valid form for a clip and a plan, so they pass the first check and are
  // refused only because of the .git folder in the path.
  write_file(dir / "clips/.git/a.md", "nested");
  write_file(dir / "plans/.git/a.md", "nested");
  // The links give bookkeeping files harmless names. They stay inside the data directory, so the
  // check for leaving it does not catch them; the path has to be resolved before it is compared
  // with the reserved names.
  fs::create_directory_symlink("../.git", dir / "notes/g");
  fs::create_directory_symlink("../.metadata", dir / "notes/m");
  fs::create_symlink("../.gitignore", dir / "notes/ignore.md");
  const fs::path kept[] = {dir / ".git/config",     dir / ".git/HEAD",
                           dir / ".gitignore",      dir / ".metadata/config.toml",
                           dir / "clips/.git/a.md", dir / "plans/.git/a.md"};
  // The contents are saved before the commands run and compared after all of them, since an error
  // answer alone would not prove that nothing was written.
  std::vector<std::string> before;
  for (const fs::path& file : kept) before.push_back(read_file(file));

  // Git runs the command named in core.fsmonitor when it looks for changes. Were this text to
  // reach .git/config, the next sync would create the file "ran".
  const std::string hook = "[core]\n\tfsmonitor = touch " + (home.path() / "ran").string() + "\n";
  const std::string reserved = "Path is reserved for the repository's own files: ";
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // The error shows the path with its slashes normalised, so .git\config is reported as
  // .git/config, but ./.git/config keeps its leading dot. Each reserved place is tried directly
  // and, for updates, through a link as well.
  const Case cases[] = {
      {"update_note", {{"filePath", ".git/config"}, {"content", hook}}, reserved + ".git/config"},
      {"update_note",
       {{"filePath", "./.git/config"}, {"content", hook}},
       reserved + "./.git/config"},
      {"update_note", {{"filePath", ".git\\config"}, {"content", hook}}, reserved + ".git/config"},
      {"update_note",
       {{"filePath", "notes/g/config"}, {"content", hook}},
       reserved + "notes/g/config"},
      {"update_note", {{"filePath", ".gitignore"}, {"content", ""}}, reserved + ".gitignore"},
      {"update_note",
       {{"filePath", "notes/ignore.md"}, {"content", ""}},
       reserved + "notes/ignore.md"},
      {"update_note",
       {{"filePath", ".metadata/config.toml"}, {"content", ""}},
       reserved + ".metadata/config.toml"},
      {"update_note",
       {{"filePath", "notes/m/config.toml"}, {"content", ""}},
       reserved + "notes/m/config.toml"},
      {"delete_note", {{"filePath", ".git/HEAD"}}, reserved + ".git/HEAD"},
      {"delete_note", {{"filePath", ".gitignore"}}, reserved + ".gitignore"},
      {"delete_note", {{"filePath", ".metadata/config.toml"}}, reserved + ".metadata/config.toml"},
      {"delete_clip", {{"filePath", "clips/.git/a.md"}}, reserved + "clips/.git/a.md"},
      {"delete_clips", {{"filePaths", {"clips/.git/a.md"}}}, reserved + "clips/.git/a.md"},
      {"delete_plan", {{"filePath", "plans/.git/a.md"}}, reserved + "plans/.git/a.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + json_text(c.args));
    auto answer = run(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text(), c.error);
    EXPECT_TRUE(events().empty());
  }
  for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(read_file(kept[i]), before[i]) << kept[i];
  // The repository still works, runs nothing of the page's, and keeps the
  // bookkeeping out of the remote.
  auto synced = run("create_note", {{"content", "after"}});
  ASSERT_TRUE(synced.ok) << synced.text();
  EXPECT_FALSE(fs::exists(home.path() / "ran"));
  // Lists all files on the remote's main branch. The new note must be among them, which shows that
  // the sync went through after the refusals.
  const std::string pushed =
      shell_output("git --git-dir=" + sh_quote(origin) + " ls-tree -r --name-only main");
  EXPECT_NE(pushed.find("notes/scratch/"), std::string::npos) << pushed;
  EXPECT_EQ(pushed.find(".metadata"), std::string::npos) << pushed;
}

TEST_F(NoteCommandsTest, LinksPulledFromAnotherCloneLeadNoWriteOutside) {
  add_origin();
  // The first commit is pushed so that the other clone starts from the same history and its links
  // can be pulled without a conflict.
  ASSERT_EQ(
      testing::run_shell("git -C " + sh_quote(dir) + " add -A && git -C " + sh_quote(dir) +
                         " commit -qm init && git -C " + sh_quote(dir) + " push -q origin main"),
      0);
  // Another clone commits links that lead into this machine's home folder.
  const fs::path outside = home.path() / "outside";
  write_file(outside / "victim.md", "keep");
  fs::create_directories(outside / "scratch");
  const fs::path other = home.path() / "other";
  ASSERT_EQ(testing::run_shell("git clone -q " + sh_quote(origin) + " " + sh_quote(other)), 0);
  // Git does not track empty folders, so the clone comes without them: notes/manual has to be
  // made, and scratch, imports and clips are free for the links to take their places.
  fs::create_directories(other / "notes/manual");
  fs::create_symlink(outside / "victim.md", other / "notes/manual/Plan.md");
  // The target does not exist yet, so writing through this link would create a file outside
  // instead of changing one.
  fs::create_symlink(outside / "created.md", other / "notes/manual/Dangling.md");
  fs::create_directory_symlink(outside / "scratch", other / "notes/scratch");
  fs::create_directory_symlink(outside, other / "imports");
  fs::create_directory_symlink(outside, other / "clips");
  ASSERT_EQ(
      testing::run_shell("git -C " + sh_quote(other) + " add -A && git -C " + sh_quote(other) +
                         " commit -qm links && git -C " + sh_quote(other) + " push -q origin main"),
      0);
  auto pulled = run("sync_to_git", Json::object());
  ASSERT_TRUE(pulled.ok) << pulled.text();
  // Without the links in place the refusals below would prove nothing, so the test stops here if
  // the pull did not bring them.
  ASSERT_TRUE(fs::is_symlink(dir / "notes/scratch")) << "the links did not arrive";

  write_file(home.path() / "drop/paper.pdf", "%PDF");
  const std::string leave = "Path must not leave the data directory: ";
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // Plan is tried with and without append because both ways end in a write to the same linked
  // file. The attachment has no full error text: its path depends on the current day, so only the
  // beginning is compared.
  const Case cases[] = {
      {"create_manual",
       {{"title", "Plan"}, {"content", "x"}, {"append", false}},
       leave + "notes/manual/Plan.md"},
      {"create_manual",
       {{"title", "Plan"}, {"content", "x"}, {"append", true}},
       leave + "notes/manual/Plan.md"},
      {"create_manual",
       {{"title", "Dangling"}, {"content", "x"}, {"append", false}},
       leave + "notes/manual/Dangling.md"},
      {"create_note", {{"content", "x"}}, leave + "notes/scratch"},
      {"save_pasted_attachment", {{"base64Data", "iVBORw0KGgo="}, {"mimeType", "image/png"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + json_text(c.args));
    auto answer = run(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    if (!c.error.empty()) {
      EXPECT_EQ(answer.text(), c.error);
    }
    EXPECT_TRUE(answer.text().starts_with(leave)) << answer.text();
  }
  // The import answers with success even though nothing was imported; its failures are listed per
  // call in errors, so checking ok alone would miss them.
  auto imported = run("import_files", {{"paths", {(home.path() / "drop/paper.pdf").string()}}});
  ASSERT_TRUE(imported.ok) << imported.text();
  EXPECT_EQ(imported.value["imported"].size(), 0u);
  EXPECT_EQ(imported.value["errors"], Json({"Failed to create directory: " + leave + "imports"}));
  EXPECT_EQ(run("list_files", {{"folder", "notes/scratch"}}).text(), "[]");

  EXPECT_EQ(read_file(outside / "victim.md"), "keep");
  // Lists everything below outside at any depth. Only the folder and the file the test made itself
  // may appear, so a file created through any of the links would show up as an extra line.
  EXPECT_EQ(shell_output("find " + sh_quote(outside) + " -mindepth 1 | sort"),
            outside.string() + "/scratch\n" + outside.string() + "/victim.md");
}

TEST_F(NoteCommandsTest, PastedAttachmentsLandByTypeAndAreCommitted) {
  // The stored name starts with a time the test does not know, so folder and name_tail are
  // compared separately and the part between them is left open.
  struct Case {
    Json args;
    std::string folder;     // where the file goes
    std::string name_tail;  // the stored name after its time prefix
    std::string link_label;
  };
  // The type chooses the folder: images go to the day's clips, PDFs to imports/docs, the rest to
  // imports/other. In the first name the space and the opening bracket become underscores and the
  // closing bracket at the end is dropped, while .PNG keeps its capitals. A null file name and a
  // missing one both give pasted-file with an ending that fits the type.
  const Case cases[] = {
      {{{"base64Data", "iVBORw0KGgo="}, {"mimeType", "image/png"}, {"fileName", "Screen Shot (2).PNG"}},
       "clips/" + format_local_time(now(), "%Y-%m-%d"), "-Screen_Shot__2.PNG", "![Screen_Shot__2]"},
      {{{"base64Data", "JVBERg=="}, {"mimeType", "application/pdf"}, {"fileName", nullptr}},
       "imports/docs", "-pasted-file.pdf", "[pasted-file]"},
      {{{"base64Data", "aGk="}, {"mimeType", "text/plain"}}, "imports/other", "-pasted-file.txt",
       "[pasted-file]"},
  };
  for (const auto& c : cases) {
    auto answer = run("save_pasted_attachment", c.args);
    ASSERT_TRUE(answer.ok) << answer.text();
    const std::string path = answer.value["path"];
    EXPECT_TRUE(path.starts_with(c.folder + "/")) << path;
    EXPECT_TRUE(path.ends_with(c.name_tail)) << path;
    // The link starts with a slash and so counts from the data directory, not from the note it is
    // pasted into. Only the image label begins with an exclamation mark, which makes Markdown show
    // the picture.
    EXPECT_EQ(answer.value["markdown"], c.link_label + "(/" + path + ")");
    EXPECT_EQ(answer.value["message"], "Attachment saved");
    EXPECT_TRUE(fs::is_regular_file(dir / path));
    EXPECT_EQ(last_commit_message(dir), "attach: " + path);
    EXPECT_EQ(events(), kSavedLocally);
  }
}

TEST_F(NoteCommandsTest, PastedAttachmentsKeepBothFilesAndReportDecoderErrors) {
  // Two pastes of the same name: both files stay, each answer names its own.
  const Json args = {{"base64Data", "iVBORw0KGgo="}, {"mimeType", "image/png"}};
  auto first = run("save_pasted_attachment", args);
  // Different bytes are sent the second time, so the two reads below can tell whether one paste
  // overwrote the other.
  auto second = run("save_pasted_attachment", {{"base64Data", "Zm9v"}, {"mimeType", "image/png"}});
  ASSERT_TRUE(first.ok && second.ok);
  const std::string a = first.value["path"], b = second.value["path"];
  EXPECT_NE(a, b);
  EXPECT_EQ(read_file(dir / a), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(read_file(dir / b), "foo");
  EXPECT_EQ(second.value["markdown"], "![pasted-image](/" + b + ")");

  // The decoder is strict and names the byte value and its position. A data URL prefix is not
  // removed: its colon is byte 58 at offset 4. In "Zh==" the two padding signs leave one byte, so
  // the last four bits of h must be zero, but its value is 33. "Zm9vZ" has one symbol too many,
  // and "Zm8" lacks its padding.
  const std::pair<const char*, const char*> errors[] = {
      {"", "Attachment is empty"},
      {"data:image/png;base64,Zm9v", "Invalid symbol 58, offset 4."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9vZ", "Invalid input length: 5"},
      {"Zm8", "Invalid padding"},
  };
  for (const auto& [data, error] : errors) {
    auto answer = run("save_pasted_attachment", {{"base64Data", data}, {"mimeType", "image/png"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text(), error);
    // Input that cannot be decoded must fail before the commit starts, so no event is sent.
    EXPECT_TRUE(events().empty());
  }
}

TEST_F(NoteCommandsTest, EveryCommandBeforeSetupAnswersNotInitialized) {
  // Removing the data directory, repository included, gives the state before setup.
  fs::remove_all(dir);
  // The arguments are mostly well formed, but the attachment's data is not valid base64: its
  // answer must still be the setup error, so that check has to come before decoding. The same
  // holds for looking up the files, none of which exist.
  const std::pair<const char*, Json> calls[] = {
      {"create_note", {{"content", "x"}}},
      {"create_manual", {{"title", "t"}, {"content", "x"}, {"append", false}}},
      {"update_note", {{"filePath", "notes/manual/a.md"}, {"content", "x"}}},
      {"delete_note", {{"filePath", "notes/manual/a.md"}}},
      {"delete_clip", {{"filePath", "clips/a.md"}}},
      {"delete_clips", {{"filePaths", {"clips/a.md"}}}},
      {"delete_plan", {{"filePath", "plans/a.md"}, {"deleteSource", true}}},
      {"save_pasted_attachment", {{"base64Data", "not base64"}, {"mimeType", "image/png"}}},
  };
  for (const auto& [name, args] : calls) {
    auto answer = run(name, args);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.text(), "Penlore not initialized") << name;
    EXPECT_TRUE(events().empty()) << name;
  }
  // None of the commands may create the data directory on the side, or the application would later
  // find a folder without a repository.
  EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace penlore
