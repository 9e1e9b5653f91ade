/*
 * Drives the editor's file commands against real folders below a temporary home and checks both
 * the answers and what is left on disk. A typical test lays out files, links or a pipe with
 * std::filesystem, calls the commands with a root key and a relative path, and then looks at the
 * disk without going through the commands. Paths are expected to be judged by where they lead once
 * links are followed, so several tests plant a target outside the root and show that it did not
 * change. One test calls the commands by name with JSON arguments, as the page does.
 */
#include "commands/editor/local_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>

#include "command_call.h"
#include "expect_error.h"
#include "fifo.h"
#include "lib/json.h"
#include "sync/working_tree/kept_local_files.h"
#include "temp_home.h"
#include "utils/folder_walk.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::expect_error;
using testing::TempHome;
using testing::write_file;

// Every path below `dir` with its content ("<dir>" for folders, the target
// for links), to show that nothing outside a root changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  // The extra 1 drops the separator, so keys are relative: with `dir` as /h/outside (10
  // characters) the path /h/outside/secret.md is cut at 11 and becomes secret.md. Pass `dir`
  // without a trailing slash, which would shift the cut.
  const size_t prefix = dir.native().size() + 1;
  walk_folder(dir.native(), [&](const FolderEntry& entry) {
    const std::string rel = entry.path.substr(prefix);
    // Links are sorted out first and recorded by target text, because reading one as a file would
    // follow it and a dangling one has no content to read.
    if (entry.kind == EntryKind::link) {
      out[rel] = "-> " + fs::read_symlink(entry.path).string();
    } else if (entry.kind == EntryKind::folder) {
      out[rel] = "<dir>";
    } else {
      out[rel] = testing::read_file(entry.path);
    }
    return WalkStep::go_on;
  });
  return out;
}

class LocalEditorTest : public ::testing::Test {
 protected:
  // Only the folder behind the key "claude" is made here; a test on drafts either creates drafts()
  // itself or relies on the command to do it.
  void SetUp() override { fs::create_directories(claude()); }
  fs::path claude() const { return home.path() / ".claude"; }
  fs::path drafts() const { return home.path() / ".penlore/editor-anonymous"; }
  TempHome home;
};

TEST_F(LocalEditorTest, EveryChangeAnswersWithItsPathAndText) {
  auto written = write_editor_file("claude", "new/sub/x.md", "first");
  ASSERT_TRUE(written) << written.error();
  auto rewritten = write_editor_file("claude", "new/sub/x.md", "second, longer");
  auto created = create_editor_file("claude", " notes\\todo.md ", std::nullopt);
  auto folder = create_editor_directory("claude", "a/b/c");
  auto deleted = delete_editor_file("claude", "new/sub/x.md");
  struct Case {
    const Result<EditorFileResult>& result;
    std::string rel_path;
    std::string message;
  } cases[] = {
      {written, "new/sub/x.md", "File saved"},
      {rewritten, "new/sub/x.md", "File saved"},
      {created, "notes/todo.md", "File created"},
      {folder, "a/b/c", "Directory created"},
      {deleted, "new/sub/x.md", "File deleted"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.result) << c.message << ": " << c.result.error();
    EXPECT_TRUE(c.result->success);
    EXPECT_EQ(c.result->rel_path, c.rel_path);
    EXPECT_EQ(c.result->message, c.message);
  }
  EXPECT_FALSE(fs::exists(claude() / "new/sub/x.md"));
  EXPECT_TRUE(fs::is_directory(claude() / "new/sub"));
  EXPECT_EQ(testing::read_file(claude() / "notes/todo.md"), "");
  EXPECT_TRUE(fs::is_directory(claude() / "a/b/c"));
}

TEST_F(LocalEditorTest, ReadsAndResolvesFilesButNotFolders) {
  write_file(claude() / "settings.json", "{\"a\": 1}\n");
  EXPECT_EQ(read_editor_home_file("claude", "settings.json").value_or(""), "{\"a\": 1}\n");
  EXPECT_EQ(resolve_editor_file_abs("claude", "./settings.json").error(), "Invalid path");
  // The resolved path is canonical, so the expected one must be too; a plain join would differ
  // wherever the temporary folder itself is reached through a link.
  EXPECT_EQ(resolve_editor_file_abs("claude", "settings.json").value_or(""),
            fs::canonical(claude() / "settings.json").string());
  fs::create_directories(claude() / "skills");
  // The empty path names the root itself, which is a folder like skills, so both give the same
  // answer here. Writing to it is refused in other words, "Invalid path".
  for (const char* rel : {"", "skills"}) {
    expect_error(read_editor_home_file("claude", rel), "Not a file");
    expect_error(delete_editor_file("claude", rel), "Not a file");
    expect_error(resolve_editor_file_abs("claude", rel), "Not a file");
  }
  expect_error(list_editor_directory("claude", "settings.json"), "Not a directory");
  expect_error(read_editor_home_file("claude", "missing.md"), "No such file or directory");
}

TEST_F(LocalEditorTest, AFifoIsRefusedAtOnce) {
  const fs::path fifo = claude() / "pipe.md";
  testing::make_fifo(fifo);
  // Opening a FIFO blocks until the other end is opened, so a command that opened it plainly would
  // hang here instead of failing. Both the reading and the writing side are tried, since each
  // would wait for a partner of its own.
  expect_error(testing::returns_promptly(fifo, [] { return read_editor_home_file("claude", "pipe.md"); }),
               "Not a file");
  expect_error(testing::returns_promptly(fifo, [] { return write_editor_file("claude", "pipe.md", "x"); }),
               "Not a file");
  expect_error(delete_editor_file("claude", "pipe.md"), "Not a file");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(LocalEditorTest, NothingLeavesTheRootThroughALink) {
  const fs::path outside = home.path() / "outside";
  // The name begins with the root's own name: a bare text comparison would take
  // /h/.claude2/secret.md to lie below /h/.claude, so the check has to stop at a separator.
  const fs::path sibling = home.path() / ".claude2";
  write_file(outside / "secret.md", "outside");
  fs::create_directories(outside / "deeper");
  write_file(sibling / "secret.md", "sibling");
  fs::create_directory_symlink(outside, claude() / "out");
  fs::create_directory_symlink("../.claude2", claude() / "sib");
  fs::create_symlink(outside / "secret.md", claude() / "secret.md");
  const auto outside_before = snapshot(outside);
  const auto sibling_before = snapshot(sibling);

  using Call = std::function<Status()>;
  auto status = [](auto result) -> Status { return result ? ok_status() : Status(result.err()); };
  for (const std::string via : {"out", "sib"}) {
    // Some rows name parents that do not exist, such as new/deep/x.md. The refusal has to come
    // before any folder is made, or the snapshots compared at the end would show it.
    const Call calls[] = {
        [&] { return status(read_editor_home_file("claude", via + "/secret.md")); },
        [&] { return status(resolve_editor_file_abs("claude", via + "/secret.md")); },
        [&] { return status(delete_editor_file("claude", via + "/secret.md")); },
        [&] { return status(list_editor_directory("claude", via)); },
        [&] { return status(write_editor_file("claude", via + "/secret.md", "changed")); },
        [&] { return status(write_editor_file("claude", via + "/new/deep/x.md", "new")); },
        [&] { return status(create_editor_file("claude", via + "/created.md", "new")); },
        [&] { return status(create_editor_file("claude", via + "/made/created.md", "new")); },
        [&] { return status(create_editor_directory("claude", via + "/folder")); },
        [&] { return status(create_editor_directory("claude", via + "/deeper/folder")); },
    };
    for (const auto& call : calls) expect_error(call(), "Path escapes editor root");
  }
  // A file link at the last component that leads out.
  expect_error(read_editor_home_file("claude", "secret.md"), "Path escapes editor root");
  expect_error(write_editor_file("claude", "secret.md", "changed"), "Path escapes editor root");
  expect_error(delete_editor_file("claude", "secret.md"), "Path escapes editor root");
  EXPECT_EQ(snapshot(outside), outside_before);
  EXPECT_EQ(snapshot(sibling), sibling_before);
}

// A hard link inside a root may be a file outside it: neither read nor
// written, also when reached through a link that stays inside.
TEST_F(LocalEditorTest, AFileWithMoreThanOneHardLinkIsRefused) {
  const fs::path outside = home.path() / "outside.md";
  write_file(outside, "outside");
  fs::create_hard_link(outside, claude() / "hard.md");
  // The refusal goes by the link count of the file finally reached, so via.md, a symbolic link to
  // hard.md, is refused with it.
  fs::create_symlink("hard.md", claude() / "via.md");
  for (const char* rel : {"hard.md", "via.md"}) {
    expect_error(read_editor_home_file("claude", rel), "File has more than one hard link");
    expect_error(write_editor_file("claude", rel, "changed"), "File has more than one hard link");
  }
  EXPECT_EQ(testing::read_file(outside), "outside");
  // Removing the outside name takes the link count from 2 back to 1, and the same file is accepted
  // from then on: the count is looked at when a command runs, not remembered.
  fs::remove(outside);
  ASSERT_TRUE(write_editor_file("claude", "hard.md", "mine now"));
  EXPECT_EQ(*read_editor_home_file("claude", "via.md"), "mine now");
}

// A sync's pull links the drafts into .git while it runs: a draft is read
// and saved meanwhile as its own file, while a draft linked from elsewhere
// is still refused.
TEST_F(LocalEditorTest, ADraftIsReadAndSavedWhileAPullKeepsIt) {
  write_file(drafts() / "note.md", "draft");
  const fs::path repo = drafts().parent_path();
  fs::create_directories(repo / ".git");
  {
    // The calls below have to run while `kept` is alive; the inner block ends its lifetime before
    // the last check.
    const KeptLocalFiles kept = keep_local_files(repo);
    ASSERT_EQ(kept.files.size(), 1u);
    EXPECT_EQ(*read_editor_home_file("anonymous", "note.md"), "draft");
    ASSERT_TRUE(write_editor_file("anonymous", "note.md", "saved during the pull"));
    // This name is not one that the pull made, so being kept does not excuse any number of links:
    // the draft that was readable just before is now refused.
    fs::create_hard_link(drafts() / "note.md", home.path() / "elsewhere.md");
    expect_error(read_editor_home_file("anonymous", "note.md"), "File has more than one hard link");
  }
  EXPECT_EQ(testing::read_file(drafts() / "note.md"), "saved during the pull");
}

// The drafts folder lies in the data directory, which travels through git:
// a link there that leads out (committed by another clone) takes no read
// and no write, nor does the index of external files.
TEST_F(LocalEditorTest, ADraftsFolderLinkedOutOfTheDataDirectoryIsRefused) {
  const fs::path outside = home.path() / "elsewhere";
  write_file(outside / "note.md", "outside");
  fs::create_directories(drafts().parent_path());
  fs::create_directory_symlink(outside, drafts());
  const auto before = snapshot(outside);
  // Here the root itself leads out, and the message names that folder; for a link below a root the
  // text stands alone, without a path.
  const std::string refused = drafts().string() + ": Path escapes editor root";
  expect_error(read_editor_home_file("anonymous", "note.md"), refused);
  expect_error(write_editor_file("anonymous", "note.md", "changed"), refused);
  expect_error(create_editor_file("anonymous", std::nullopt, "new"), refused);
  expect_error(get_editor_data_roots(), refused);
  EXPECT_EQ(snapshot(outside), before);
}

TEST_F(LocalEditorTest, ADanglingLinkIsNeverWrittenThrough) {
  const fs::path outside = home.path() / "outside";
  fs::create_directories(outside);
  // Opening a dangling link for writing with creation allowed makes its target, so a plain write
  // here would put new.md into outside.
  fs::create_symlink(outside / "new.md", claude() / "dangling.md");
  fs::create_directory_symlink(outside / "newdir", claude() / "dangling-dir");
  // This target would lie inside the root, yet writing is refused in the same words: a link
  // without an existing target is not written through, wherever it points.
  fs::create_symlink(claude() / "later.md", claude() / "inside-dangling.md");
  expect_error(write_editor_file("claude", "dangling.md", "x"), "Path escapes editor root");
  expect_error(create_editor_file("claude", "dangling.md", "x"), "Path escapes editor root");
  expect_error(create_editor_directory("claude", "dangling.md"), "Path escapes editor root");
  expect_error(write_editor_file("claude", "dangling-dir/x.md", "x"), "Path escapes editor root");
  expect_error(create_editor_directory("claude", "dangling-dir/sub"), "Path escapes editor root");
  expect_error(write_editor_file("claude", "inside-dangling.md", "x"), "Path escapes editor root");
  expect_error(read_editor_home_file("claude", "dangling.md"), "No such file or directory");
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(claude() / "later.md"));
}

TEST_F(LocalEditorTest, LinksThatStayInsideTheRootAreFollowed) {
  write_file(claude() / "real/target.md", "old");
  fs::create_symlink("real/target.md", claude() / "alias.md");
  fs::create_directory_symlink("real", claude() / "alias-dir");
  EXPECT_EQ(read_editor_home_file("claude", "alias.md").value_or(""), "old");
  // The three answers name paths differently. Saving over the existing alias.md answers with the
  // path as given; a new file below alias-dir answers with the real folder, real/sub/x.md;
  // deleting alias.md answers with real/target.md, the file that is removed.
  auto written = write_editor_file("claude", "alias.md", "new");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->rel_path, "alias.md");
  EXPECT_EQ(testing::read_file(claude() / "real/target.md"), "new");
  // The link is still a link: the write went into its target and did not replace it by a file.
  EXPECT_TRUE(fs::is_symlink(claude() / "alias.md"));
  auto through_dir = write_editor_file("claude", "alias-dir/sub/x.md", "x");
  ASSERT_TRUE(through_dir) << through_dir.error();
  EXPECT_EQ(through_dir->rel_path, "real/sub/x.md");
  auto deleted = delete_editor_file("claude", "alias.md");
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->rel_path, "real/target.md");
  EXPECT_FALSE(fs::exists(claude() / "real/target.md"));
}

TEST_F(LocalEditorTest, WritingKeepsTheFileAndItsMode) {
  const fs::path file = claude() / "CLAUDE.md";
  write_file(file, std::string(1000, 'o'));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  struct stat before;
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // The sizes go from 1000 to 5, to 5000, to 0 bytes, so the file shrinks and grows. If the old
  // tail were not cut, "short" would be followed by 995 bytes of the first text.
  for (const std::string& content : {std::string("short"), std::string(5000, 'n'), std::string()}) {
    ASSERT_TRUE(write_editor_file("claude", "CLAUDE.md", content));
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The same inode shows that the file is rewritten in place; writing a new file and renaming it
    // over the old one would give another inode and could lose the mode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(testing::read_file(file), content);
  }
  expect_error(write_editor_file("claude", "", "x"), "Invalid path");
  fs::create_directories(claude() / "folder.md");
  expect_error(write_editor_file("claude", "folder.md", "x"), "Is a directory");
}

TEST_F(LocalEditorTest, CreatingRefusesWhatExists) {
  write_file(claude() / "a.md", "keep");
  fs::create_directories(claude() / "dir");
  expect_error(create_editor_file("claude", "a.md", "new"), "File already exists");
  expect_error(create_editor_file("claude", "dir", std::nullopt), "File already exists");
  EXPECT_EQ(testing::read_file(claude() / "a.md"), "keep");
  expect_error(create_editor_file("claude", std::nullopt, "x"), "Invalid path");
  expect_error(create_editor_file("claude", " ", "x"), "Invalid path");
  expect_error(create_editor_directory("claude", "dir"), "Directory already exists");
  expect_error(create_editor_directory("claude", "a.md"), "Directory already exists");
  auto with_content = create_editor_file("claude", "b.md", "# B\n");
  ASSERT_TRUE(with_content) << with_content.error();
  EXPECT_EQ(testing::read_file(claude() / "b.md"), "# B\n");
}

TEST_F(LocalEditorTest, DraftsGetTheFirstFreeUntitledName) {
  // Names are tried from untitled.md to untitled-2.md and upwards, and the first gap is taken, not
  // the number after the highest: with untitled.md and untitled-3.md present the draft becomes
  // untitled-2.md. The present files must keep their text.
  struct Case {
    std::vector<std::string> present;
    std::string created;
  } cases[] = {
      {{}, "untitled.md"},
      {{"untitled.md"}, "untitled-2.md"},
      {{"untitled.md", "untitled-2.md"}, "untitled-3.md"},
      {{"untitled.md", "untitled-3.md"}, "untitled-2.md"},
      {{"untitled-2.md"}, "untitled.md"},
  };
  for (const auto& c : cases) {
    fs::remove_all(drafts());
    fs::create_directories(drafts());
    for (const auto& name : c.present) write_file(drafts() / name, "taken");
    auto created = create_editor_file("anonymous", std::nullopt, std::nullopt);
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(created->rel_path, c.created);
    EXPECT_EQ(testing::read_file(drafts() / c.created), "");
    for (const auto& name : c.present) EXPECT_EQ(testing::read_file(drafts() / name), "taken");
  }
  // A dangling link at a name counts as taken and is not followed.
  fs::remove_all(drafts());
  fs::create_directories(drafts());
  fs::create_symlink(home.path() / "elsewhere.md", drafts() / "untitled.md");
  auto created = create_editor_file("anonymous", " ", "text");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->rel_path, "untitled-2.md");
  EXPECT_FALSE(fs::exists(home.path() / "elsewhere.md"));
}

TEST_F(LocalEditorTest, ListsFoldersFirstThenByLowerCasedName) {
  for (const char* name : {"b.md", "A.md", ".hidden", "\xC3\x89t\xC3\xA9.md", "e.md"}) {
    write_file(claude() / "notes" / name, "");
  }
  fs::create_directories(claude() / "notes/z");
  fs::create_directories(claude() / "notes/Y/.git");
  fs::create_directory_symlink("Y", claude() / "notes/link-to-dir");
  fs::create_symlink("gone", claude() / "notes/broken");
  auto listed = list_editor_directory("claude", " notes/ ");
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> got;
  for (const auto& e : *listed) got.push_back(e.rel_path + (e.is_dir ? "/" : ""));
  // Folders come first, compared in lower case: link-to-dir stands before Y, which byte order
  // would reverse since capitals sort before small letters. Y is listed although it holds a .git
  // folder.
  EXPECT_EQ(got, (std::vector<std::string>{"notes/link-to-dir/", "notes/Y/", "notes/z/", "notes/.hidden",
                                           "notes/A.md", "notes/b.md", "notes/broken", "notes/e.md",
                                           "notes/\xC3\x89t\xC3\xA9.md"}));
  auto top = list_editor_directory("claude", "");
  ASSERT_TRUE(top) << top.error();
  ASSERT_EQ(top->size(), 1u);
  EXPECT_EQ((*top)[0].name, "notes");
  EXPECT_EQ((*top)[0].rel_path, "notes");
}

TEST_F(LocalEditorTest, ThePageCallsTheCommandsByTheirKeys) {
  const Json created = testing::command_result("create_editor_file", {{"root", "anonymous"}, {"initialContent", "x"}});
  // Comparing the text also fixes the order of the fields. The request has no name, so the draft
  // gets untitled.md, in a folder that this test did not create.
  EXPECT_EQ(json_text(created), R"({"success":true,"rel_path":"untitled.md","message":"File created"})");
  EXPECT_EQ(testing::command_result("read_editor_home_file", {{"root", "anonymous"}, {"rel", "untitled.md"}}), "x");
  const Json listed = testing::command_result("list_editor_directory", {{"root", "anonymous"}, {"rel", ""}});
  EXPECT_EQ(json_text(listed), R"([{"name":"untitled.md","rel_path":"untitled.md","is_dir":false}])");
  const Json roots = testing::command_result("get_editor_data_roots");
  std::vector<std::string> keys;
  for (auto it = roots.begin(); it != roots.end(); ++it) keys.push_back(it.key());
  // claude_path before claude_exists is not alphabetical, so the keys are expected in the order
  // they were put in, not sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"claude_path", "claude_exists", "cursor_path", "cursor_exists",
                                            "codex_path", "codex_exists", "anonymous_path", "anonymous_exists"}));
  // A missing argument is an error that names it; it must not be read as empty text, which would
  // create a.md.
  EXPECT_NE(testing::command_error("write_editor_file", {{"root", "claude"}, {"rel", "a.md"}}).find("content"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(claude() / "a.md"));
  EXPECT_EQ(testing::command_error("delete_editor_file", {{"root", "home"}, {"rel", "a.md"}}),
            R"(root must be "claude", "cursor", "codex", or "anonymous")");
}

TEST(EditorDataRoots, ReportsTheThreeFoldersAndMakesTheDraftsFolder) {
  TempHome home;
  fs::create_directories(home.path() / ".claude");
  auto roots = get_editor_data_roots();
  ASSERT_TRUE(roots) << roots.error();
  EXPECT_EQ(roots->claude_path, (home.path() / ".claude").string());
  EXPECT_TRUE(roots->claude_exists);
  EXPECT_EQ(roots->cursor_path, (home.path() / ".cursor").string());
  EXPECT_FALSE(roots->cursor_exists);
  EXPECT_EQ(roots->codex_path, (home.path() / ".codex").string());
  EXPECT_FALSE(roots->codex_exists);
  // fs::canonical throws on a missing path, so this line depends on the call above having made the
  // folder. The drafts path is expected with links resolved, the other three as plain joins on the
  // home.
  EXPECT_EQ(roots->anonymous_path, fs::canonical(home.path() / ".penlore/editor-anonymous").string());
  EXPECT_TRUE(roots->anonymous_exists);
  EXPECT_TRUE(fs::is_directory(home.path() / ".penlore/editor-anonymous"));
}

}  // namespace
}  // namespace penlore
