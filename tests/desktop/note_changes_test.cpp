/*
 * Runs the note, clip and plan changes directly against a temporary data directory and checks what
 * they leave on disk and what they hand back. A successful change returns a result with path and
 * message, and a follow_up with the commit message, the written or removed paths and index_now. No
 * repository is set up here, so the tests read the follow_up as data instead of looking for a
 * commit. Failures come back as error text, compared word for word, and the files that had to
 * survive are read again afterwards.
 */
#include "commands/notes/note_changes.h"

#include <gtest/gtest.h>

#include "expect_error.h"
#include "fifo.h"
#include "storage/files/files.h"
#include "temp_home.h"
#include "utils/local_time_format.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::expect_error;
using testing::write_file;

// gtest builds a new fixture object for each test, so each one starts with its own home folder and
// an empty layout, and files left by one test cannot change the numbering or the missing-file
// checks of another.
class NoteChangesTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a half-made
  // layout.
  void SetUp() override { ASSERT_TRUE(create_layout(root)); }

  // A folder outside the data directory and links into it from inside.
  void make_outside_links() {
    // The text "keep" is the marker: a write or delete that follows one of the links below shows
    // up as a changed or missing victim.md.
    write_file(outside / "victim.md", "keep");
    fs::create_directory_symlink(outside, root / "notes/out");
    // A link cannot be made in a folder that does not exist, so clips and plans are created first.
    // create_directories does nothing when they are there already.
    fs::create_directories(root / "clips");
    fs::create_directory_symlink(outside, root / "clips/out");
    fs::create_directories(root / "plans");
    fs::create_directory_symlink(outside, root / "plans/out");
    // Here the last part of the path is the link, not a folder on the way, so checking only the
    // parent folder would let it through.
    fs::create_symlink(outside / "victim.md", root / "notes/link.md");
  }

  // Members are initialised in the order they are declared, and both root and outside are computed
  // from home, so home has to stay first.
  TempHome home;
  const fs::path root = home.data_dir();
  const fs::path outside = home.path() / "outside";
};

// The limit counts characters, not bytes. Each emoji here takes four bytes in UTF-8, so a cut at
// 50 bytes would keep twelve of them and half of the thirteenth; the expected message keeps all
// fifty. A line break counts as a character and stays in the message.
TEST(NoteCommitMessageTest, TakesFiftyCharacters) {
  const std::string sixty(60, 'x');
  EXPECT_EQ(note_commit_message(sixty), "note: " + std::string(50, 'x'));
  EXPECT_EQ(note_commit_message("short\nsecond line"), "note: short\nsecond line");
  std::string emoji;
  for (int i = 0; i < 55; ++i) emoji += "😀";
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "😀";
  EXPECT_EQ(note_commit_message(emoji), "note: " + fifty);
  // Empty content is no error here: the prefix is left with its trailing space.
  EXPECT_EQ(note_commit_message(""), "note: ");
}

TEST(NormalizeRepoPathTest, BackslashesAndLeadingSlashes) {
  EXPECT_EQ(normalize_repo_path("\\clips\\a.md"), "clips/a.md");
  EXPECT_EQ(normalize_repo_path("//clips/a.md"), "clips/a.md");
  EXPECT_EQ(normalize_repo_path("/"), "");
}

// The first scratch note of a day gets the number 001 after the local date. Its path has to agree
// in three places: the result, the message and the list of written files.
TEST_F(NoteChangesTest, CreateNoteWritesTheScratchNote) {
  auto c = apply_create_note(root, "hello 😀");
  ASSERT_TRUE(c) << c.error();
  const std::string rel = "notes/scratch/" + format_local_time(now(), "%Y-%m-%d") + "-001.md";
  EXPECT_EQ(c->result.path, rel);
  EXPECT_EQ(c->result.message, "Note created: " + rel);
  EXPECT_EQ(c->follow_up.commit_message, "note: hello 😀");
  EXPECT_EQ(c->follow_up.written, std::vector<std::string>{rel});
  EXPECT_TRUE(c->follow_up.removed.empty());
  EXPECT_NE(read_file(root / rel).find("hello 😀"), std::string::npos);
}

// The title decides the file, so the second call, with append set, reaches the same path and adds
// to it: both "body" and "more" are in the text at the end. The commit message says create for the
// new file and update for the existing one.
TEST_F(NoteChangesTest, CreateManualNamesCreateOrUpdate) {
  auto created = apply_create_manual(root, "My Title", "body", false);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->follow_up.commit_message, "manual: create My Title");
  EXPECT_EQ(created->result.message, "Manual saved: " + created->result.path);
  auto appended = apply_create_manual(root, "My Title", "more", true);
  ASSERT_TRUE(appended) << appended.error();
  EXPECT_EQ(appended->follow_up.commit_message, "manual: update My Title");
  EXPECT_EQ(appended->result.path, created->result.path);
  const std::string text = read_file(root / created->result.path);
  EXPECT_NE(text.find("body"), std::string::npos);
  EXPECT_NE(text.find("more"), std::string::npos);
}

// The time is passed in, so the stamp can be compared exactly. Content without front matter is
// written byte for byte and gets no updated line; where there is such a line, its value alone is
// replaced and the rest stays as given.
TEST_F(NoteChangesTest, UpdateNoteRefreshesUpdatedAndRefusesMissingFiles) {
  write_file(root / "notes/manual/a.md", "old");
  const auto at = std::chrono::system_clock::from_time_t(1700000000);
  auto plain = apply_update_note(root, "notes/manual/a.md", "no front matter", at);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(read_file(root / "notes/manual/a.md"), "no front matter");
  EXPECT_EQ(plain->result.message, "Note saved");
  EXPECT_EQ(plain->follow_up.commit_message, "edit: notes/manual/a.md");

  auto dated = apply_update_note(root, "notes/manual/a.md", "---\nupdated: 2020-01-01\n---\n\nbody\n", at);
  ASSERT_TRUE(dated) << dated.error();
  EXPECT_EQ(read_file(root / "notes/manual/a.md"), "---\nupdated: " + timestamp_text(at) + "\n---\n\nbody\n");

  // An update never creates: a missing file is an error and the path stays empty. Writing a lost
  // note again is the job of apply_restore_note.
  auto missing = apply_update_note(root, "notes/manual/none.md", "x", at);
  expect_error(missing, "File not found: notes/manual/none.md");
  EXPECT_FALSE(fs::exists(root / "notes/manual/none.md"));
}

TEST_F(NoteChangesTest, UpdateNoteReplacesOnlyRegularFilesInside) {
  make_outside_links();
  write_file(root / "notes/manual/a.md", "old");
  // A relative link target is resolved from the folder of the link, so alias.md leads to
  // notes/manual/a.md and stays inside the data directory.
  fs::create_symlink("a.md", root / "notes/manual/alias.md");
  // The target does not exist, so a plain open for writing would create gone.md outside. The check
  // therefore has to work for a link whose target is missing.
  fs::create_symlink(outside / "gone.md", root / "notes/dangling.md");
  // Opening a pipe normally blocks until the other end is opened as well, so the update has to
  // find out that this is no regular file before it opens it.
  testing::make_fifo(root / "notes/pipe.md");
  const auto at = penlore::now();
  const std::pair<const char*, const char*> refused[] = {
      {"notes/pipe.md", "Not a file"},
      {"notes/dangling.md", "Path must not leave the data directory: notes/dangling.md"},
      {"notes/missing/x.md", "File not found: notes/missing/x.md"},
  };
  for (const auto& [path, error] : refused) {
    SCOPED_TRACE(path);
    // The call runs inside returns_promptly, with the pipe's path, because an update that did
    // block on the pipe would otherwise hang the whole test run instead of failing one check.
    expect_error(testing::returns_promptly(root / "notes/pipe.md",
                                           [&] { return apply_update_note(root, path, "x", at); }),
                 error);
  }
  EXPECT_FALSE(fs::exists(outside / "gone.md"));
  // The refused update must not have made the missing parent folder on its way to the error.
  EXPECT_FALSE(fs::exists(root / "notes/missing"));
  // A link that stays inside is written through, and stays a link.
  ASSERT_TRUE(apply_update_note(root, "notes/manual/alias.md", "new", at));
  EXPECT_EQ(read_file(root / "notes/manual/a.md"), "new");
  // Writing a new file and renaming it over alias.md would put a regular file in the link's place
  // and leave a.md with the old text. Both checks together show that the target was written.
  EXPECT_TRUE(fs::is_symlink(root / "notes/manual/alias.md"));
}

// The flag before the time chooses between two ways: false writes at the note's own path and fails
// if something is there, true always picks a new name. The updated line is refreshed as in an
// update.
TEST_F(NoteChangesTest, RestoreNoteWritesAGoneFileAgainOrBesideIt) {
  const auto at = std::chrono::system_clock::from_time_t(1700000000);
  const std::string edit = "---\nupdated: 2020-01-01\n---\n\nmy edit\n";
  const std::string stamped = "---\nupdated: " + timestamp_text(at) + "\n---\n\nmy edit\n";

  // Again at its path, its folder made anew when a sync removed that too.
  auto again = apply_restore_note(root, "notes/manual/Plan.md", edit, false, at);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(read_file(root / "notes/manual/Plan.md"), stamped);
  EXPECT_EQ(again->result.path, "notes/manual/Plan.md");
  EXPECT_EQ(again->result.message, "Note restored");
  EXPECT_EQ(again->follow_up.commit_message, "restore: notes/manual/Plan.md");
  EXPECT_EQ(again->follow_up.written, std::vector<std::string>{"notes/manual/Plan.md"});
  // Neither gone nor deeper exists, so more than one level has to be created. The text "x" has no
  // front matter and is written unchanged.
  auto folder = apply_restore_note(root, "notes/gone/deeper/x.md", "x", false, at);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(read_file(root / "notes/gone/deeper/x.md"), "x");

  // A path taken meanwhile is never replaced.
  write_file(root / "notes/manual/Taken.md", "theirs");
  auto taken = apply_restore_note(root, "notes/manual/Taken.md", edit, false, at);
  expect_error(taken, "File already exists: notes/manual/Taken.md");
  EXPECT_EQ(read_file(root / "notes/manual/Taken.md"), "theirs");

  // As a new note: beside the old name, never at it, whether it is free or not.
  auto beside = apply_restore_note(root, "notes/manual/Taken.md", edit, true, at);
  ASSERT_TRUE(beside) << beside.error();
  // The number goes between the stem and the extension: Taken.md becomes Taken-1.md.
  EXPECT_EQ(beside->result.path, "notes/manual/Taken-1.md");
  EXPECT_EQ(read_file(root / "notes/manual/Taken-1.md"), stamped);
  EXPECT_EQ(read_file(root / "notes/manual/Taken.md"), "theirs");
  auto fresh = apply_restore_note(root, "notes/scratch/2026-06-01-100.md", "y", true, at);
  ASSERT_TRUE(fresh) << fresh.error();
  // The suffix is added to the whole stem, and the 100 at its end is not counted up:
  // 2026-06-01-100.md gives 2026-06-01-100-1.md.
  EXPECT_EQ(fresh->result.path, "notes/scratch/2026-06-01-100-1.md");
  EXPECT_FALSE(fs::exists(root / "notes/scratch/2026-06-01-100.md"));
}

// Under imports, deleting a note also deletes the file named like it without .md, if that name
// still has an extension: photo.png.md takes photo.png, but notes.md leaves notes alone. A doubled
// ending is stripped completely, so double.pdf.md.md takes double.pdf. In notes/manual the rule
// does not apply.
TEST_F(NoteChangesTest, DeleteNoteFollowsTheImportsCompanionRule) {
  write_file(root / "imports/photo.png.md", "n");
  write_file(root / "imports/photo.png", "img");
  write_file(root / "imports/notes.md", "n");
  write_file(root / "imports/notes", "stays");
  write_file(root / "imports/double.pdf.md.md", "n");
  write_file(root / "imports/double.pdf", "pdf");
  write_file(root / "notes/manual/photo.png.md", "n");
  write_file(root / "notes/manual/photo.png", "stays");

  for (const char* rel : {"imports/photo.png.md", "imports/notes.md", "imports/double.pdf.md.md",
                          "notes/manual/photo.png.md"}) {
    auto c = apply_delete_note(root, rel);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->result.path, rel);
    EXPECT_EQ(c->result.message, "Note deleted");
    EXPECT_EQ(c->follow_up.commit_message, std::string("delete: ") + rel);
    // The list names the note alone, even when its companion file was deleted with it, so it is
    // not a full record of what left the disk.
    EXPECT_EQ(c->follow_up.removed, std::vector<std::string>{rel});
    // Deleting a note leaves index_now false, unlike deleting a clip, where the test further down
    // expects true.
    EXPECT_FALSE(c->follow_up.index_now);
    EXPECT_FALSE(fs::exists(root / rel));
  }
  EXPECT_FALSE(fs::exists(root / "imports/photo.png"));
  EXPECT_FALSE(fs::exists(root / "imports/double.pdf"));
  EXPECT_EQ(read_file(root / "imports/notes"), "stays");
  EXPECT_EQ(read_file(root / "notes/manual/photo.png"), "stays");

  auto missing = apply_delete_note(root, "notes/manual/gone.md");
  expect_error(missing, "File not found: notes/manual/gone.md");
}

TEST_F(NoteChangesTest, WritingAndDeletingCommandsRefusePathsThatLeave) {
  make_outside_links();
  write_file(home.path() / "x.md", "keep");
  const auto now = penlore::now();
  // One error text serves three calls, because update, restore at the same path and delete have to
  // refuse a path for the same reason. new_note is for the fourth call, which succeeds.
  struct Case {
    const char* path;
    const char* error;
    // Where an edit of it is kept as a new note: inside, beside it where its
    // folder is the data directory's, else in Docs.
    const char* new_note;
  };
  // The rows depend on their order, since the kept notes pile up in one folder: ../x.md takes
  // x-1.md, so .metadata/x.md gets x-2.md. A name without an extension stays without one, as
  // hostname-1 shows.
  const Case notes[] = {
      {"/etc/hostname", "Path must be relative to the data directory: /etc/hostname",
       "notes/manual/hostname-1"},
      {"../x.md", "Path must not leave the data directory: ../x.md", "notes/manual/x-1.md"},
      {"notes/out/victim.md", "Path must not leave the data directory: notes/out/victim.md",
       "notes/manual/victim-1.md"},
      {"notes/link.md", "Path must not leave the data directory: notes/link.md", "notes/link-1.md"},
      {"notes//a.md", "Invalid path inside the data directory: notes//a.md", "notes/manual/a-1.md"},
      {".metadata/x.md", "Path is reserved for the repository's own files: .metadata/x.md",
       "notes/manual/x-2.md"},
  };
  for (const auto& c : notes) {
    SCOPED_TRACE(c.path);
    auto updated = apply_update_note(root, c.path, "overwritten", now);
    expect_error(updated, c.error);
    auto restored = apply_restore_note(root, c.path, "overwritten", false, now);
    expect_error(restored, c.error);
    // An edit at a refused path is not lost: with the flag set, the old path only supplies a name
    // and a folder to look at, and the text lands inside the data directory.
    auto kept = apply_restore_note(root, c.path, "kept", true, now);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->result.path, c.new_note);
    EXPECT_EQ(read_file(root / c.new_note), "kept");
    auto deleted = apply_delete_note(root, c.path);
    expect_error(deleted, c.error);
  }
  // Clip paths pass two checks. The form comes first, so anything not under clips or with two dots
  // gets the short message; only a well-formed path that leads out through a link reaches the
  // second check, whose message names the path.
  const std::pair<const char*, const char*> clips[] = {
      {"/etc/hostname", "Invalid clip path"},
      {"../x.md", "Invalid clip path"},
      {"clips/../../x.md", "Invalid clip path"},
      {"clips/out/victim.md", "Path must not leave the data directory: clips/out/victim.md"},
  };
  for (const auto& [path, error] : clips) {
    SCOPED_TRACE(path);
    auto one = apply_delete_clip(root, path);
    expect_error(one, error);
    auto many = apply_delete_clips(root, {path});
    expect_error(many, error);
  }
  const std::pair<const char*, const char*> plans[] = {
      {"/etc/hostname", "Invalid plan path"},
      {"../x.md", "Invalid plan path"},
      {"plans/out/victim.md", "Path must not leave the data directory: plans/out/victim.md"},
  };
  for (const auto& [path, error] : plans) {
    auto plan = apply_delete_plan(root, path, true, home.path());
    SCOPED_TRACE(path);
    expect_error(plan, error);
  }
  // Both files outside are read once, after all calls, so a single write or delete that got
  // through in any row fails here.
  EXPECT_EQ(read_file(outside / "victim.md"), "keep");
  EXPECT_EQ(read_file(home.path() / "x.md"), "keep");
}

// The picture goes with the clip in the first case only: source is clipboard-image and the link
// names a file right beside it. The nested clip has a quoted source and a link into a subfolder,
// the text clip has another source, and both leave their picture behind.
TEST_F(NoteChangesTest, DeleteClipNormalisesAndTakesTheScreenshotAlong) {
  const fs::path day = root / "clips/2024-05-01";
  write_file(day / "shot.md", "---\nsource: clipboard-image\n---\n\n![Screenshot](12-00-00.png)\n");
  write_file(day / "12-00-00.png", "png");
  write_file(day / "nested.md", "---\nsource: \"clipboard-image\"\n---\n![s](sub/12.png)\n");
  write_file(day / "sub/12.png", "png");
  write_file(day / "text.md", "---\nsource: clipboard\n---\n![s](13.png)\n");
  write_file(day / "13.png", "png");

  auto shot = apply_delete_clip(root, "\\clips\\2024-05-01\\shot.md");
  ASSERT_TRUE(shot) << shot.error();
  // The result, commit message and removed list carry the normalised path, whatever slashes the
  // caller used.
  EXPECT_EQ(shot->result.path, "clips/2024-05-01/shot.md");
  EXPECT_EQ(shot->result.message, "Clip deleted");
  EXPECT_EQ(shot->follow_up.commit_message, "delete clip: clips/2024-05-01/shot.md");
  EXPECT_EQ(shot->follow_up.removed, std::vector<std::string>{"clips/2024-05-01/shot.md"});
  EXPECT_TRUE(shot->follow_up.index_now);
  EXPECT_FALSE(fs::exists(day / "shot.md"));
  EXPECT_FALSE(fs::exists(day / "12-00-00.png"));

  ASSERT_TRUE(apply_delete_clip(root, "/clips/2024-05-01/nested.md"));
  EXPECT_TRUE(fs::exists(day / "sub/12.png"));
  ASSERT_TRUE(apply_delete_clip(root, "clips/2024-05-01/text.md"));
  EXPECT_TRUE(fs::exists(day / "13.png"));

  // One path per rule: two dots are refused even inside a file name, the ending must be .md, the
  // folder must be clips, and something must stand before the ending.
  for (const char* bad : {"clips/a..b.md", "clips/a.txt", "notes/a.md", "clips/.md"}) {
    auto refused = apply_delete_clip(root, bad);
    expect_error(refused, "Invalid clip path");
  }
  auto missing = apply_delete_clip(root, "\\clips\\none.md");
  // The missing-file error repeats the path as the caller gave it, backslashes included, while a
  // success reports the normalised form.
  expect_error(missing, "File not found: \\clips\\none.md");
}

TEST_F(NoteChangesTest, DeleteClipsChecksFirstAndKeepsWhatWasDeleted) {
  write_file(root / "clips/a.md", "a");
  write_file(root / "clips/b.md", "b");
  write_file(root / "clips/c.md", "c");

  auto none = apply_delete_clips(root, {});
  expect_error(none, "No clips selected");

  // The valid a.md stands before the bad path and is still there afterwards, so the form of every
  // path is checked before the first deletion.
  auto refused = apply_delete_clips(root, {"clips/a.md", "clips/../x.md"});
  expect_error(refused, "Invalid clip path");
  EXPECT_TRUE(fs::exists(root / "clips/a.md"));

  // A missing file shows only once its turn comes. By then a.md is gone, so the call returns a
  // value with failure set, not an error: the follow_up must still cover the one deletion. b.md,
  // after the failure, is not touched.
  auto partial = apply_delete_clips(root, {"clips/a.md", "clips/gone.md", "clips/b.md"});
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->failure, "File not found: clips/gone.md");
  EXPECT_EQ(partial->follow_up.removed, std::vector<std::string>{"clips/a.md"});
  EXPECT_EQ(partial->follow_up.commit_message, "delete clips: 1");
  EXPECT_FALSE(fs::exists(root / "clips/a.md"));
  EXPECT_TRUE(fs::exists(root / "clips/b.md"));

  auto two = apply_delete_clips(root, {"/clips/b.md", "clips\\c.md"});
  ASSERT_TRUE(two) << two.error();
  EXPECT_FALSE(two->failure);
  // Several paths share the single path field, normalised and joined by commas without a space.
  EXPECT_EQ(two->result.path, "clips/b.md,clips/c.md");
  EXPECT_EQ(two->result.message, "Deleted 2 clips");
  EXPECT_EQ(two->follow_up.commit_message, "delete clips: 2");
  EXPECT_TRUE(two->follow_up.index_now);
}

// The folder under plans tells where the source lies: plans/claude/sub/p.md belongs to
// .claude/plans/sub/p.md in the home folder. A plan directly under plans names no such folder, so
// flat.md is removed from both source folders.
TEST_F(NoteChangesTest, DeletePlanWithAndWithoutItsSource) {
  const fs::path claude = home.path() / ".claude/plans";
  const fs::path cursor = home.path() / ".cursor/plans";
  write_file(root / "plans/claude/sub/p.md", "r");
  write_file(claude / "sub/p.md", "src");
  write_file(root / "plans/claude/q.md", "r");
  write_file(claude / "q.md", "src");
  write_file(root / "plans/flat.md", "r");
  write_file(claude / "flat.md", "src");
  write_file(cursor / "flat.md", "src");
  write_file(root / "plans/cursor/kept.md", "r");
  write_file(cursor / "kept.md", "src");

  auto sub = apply_delete_plan(root, "\\plans\\claude\\sub\\p.md", true, home.path());
  ASSERT_TRUE(sub) << sub.error();
  EXPECT_EQ(sub->result.path, "plans/claude/sub/p.md");
  EXPECT_EQ(sub->result.message, "Plan deleted");
  EXPECT_EQ(sub->follow_up.commit_message, "delete plan: plans/claude/sub/p.md");
  EXPECT_EQ(sub->follow_up.removed, std::vector<std::string>{"plans/claude/sub/p.md"});
  EXPECT_FALSE(fs::exists(claude / "sub/p.md"));

  // Without a home folder the source cannot be located. The plan in the data directory is deleted
  // all the same and the call succeeds.
  ASSERT_TRUE(apply_delete_plan(root, "plans/claude/q.md", true, std::nullopt));  // HOME unset
  EXPECT_TRUE(fs::exists(claude / "q.md"));
  ASSERT_TRUE(apply_delete_plan(root, "plans/flat.md", true, home.path()));
  EXPECT_FALSE(fs::exists(claude / "flat.md"));
  EXPECT_FALSE(fs::exists(cursor / "flat.md"));
  // With the flag false the source stays even though the home folder is known.
  ASSERT_TRUE(apply_delete_plan(root, "plans/cursor/kept.md", false, home.path()));
  EXPECT_TRUE(fs::exists(cursor / "kept.md"));
  EXPECT_FALSE(fs::exists(root / "plans/cursor/kept.md"));

  auto missing = apply_delete_plan(root, "plans/none.md", true, home.path());
  expect_error(missing, "File not found: plans/none.md");
  auto dots = apply_delete_plan(root, "plans/a..md", false, home.path());
  expect_error(dots, "Invalid plan path");
}

// A source reached through a link is left alone, be it a linked folder or a linked file; the link
// itself stays too. The deletion of the plan still succeeds, since the skipped source is not
// reported as an error.
TEST_F(NoteChangesTest, DeletePlanSourceOnlyInsideThePlanFolder) {
  const fs::path claude = home.path() / ".claude/plans";
  write_file(outside / "p.md", "keep");
  fs::create_directories(claude);
  fs::create_directory_symlink(outside, claude / "sub");
  fs::create_symlink(outside / "p.md", claude / "link.md");
  write_file(root / "plans/claude/sub/p.md", "r");
  write_file(root / "plans/claude/link.md", "r");
  ASSERT_TRUE(apply_delete_plan(root, "plans/claude/sub/p.md", true, home.path()));
  ASSERT_TRUE(apply_delete_plan(root, "plans/claude/link.md", true, home.path()));
  EXPECT_EQ(read_file(outside / "p.md"), "keep");
  EXPECT_TRUE(fs::is_symlink(claude / "link.md"));
}

}  // namespace
}  // namespace penlore
