/*
 * Checks the path rules behind the editor: cleaning a relative path, finding a root folder by name
 * under HOME, preparing the place for a new file, reading text up to a size limit, and sorting
 * paths by extension or first folder. Tests that touch the disk build a TempHome first, because
 * the root lookups follow HOME, and then put real folders, files or links in it. Table tests loop
 * over their cases, and a flag or an empty error text picks the success or the refusal branch.
 */
#include "commands/editor/editor_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "expect_error.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::expect_error;
using testing::TempHome;
using testing::write_file;

// Blank input succeeds with an empty result, so a caller that needs a name has to check for that
// itself. Inner "." parts and doubled slashes drop out ("a//b/./c/" gives "a/b/c"), but a leading
// "." is refused, and so is ".." even where the path would stay inside, as in "a/../b". A colon
// counts as a drive only after a single leading letter, so "a/b:c.md" passes.
TEST(NormalizeEditorRelPath, TrimsAndCleansOrRefuses) {
  struct Case {
    std::string rel;
    std::string normalized;  // empty with `invalid` means "Invalid path"
    bool invalid = false;
  } cases[] = {
      {"", ""},
      {" \t\n", ""},
      {" notes\\a.md ", "notes/a.md"},
      {"a//b/./c/", "a/b/c"},
      {"a/b:c.md", "a/b:c.md"},
      {"\u3000x.md\u00a0", "x.md"},
      {"./a", "", true},
      {".", "", true},
      {"/a", "", true},
      {"\\a", "", true},
      {"..", "", true},
      {"a/../b", "", true},
      {"a/..", "", true},
      {"C:", "", true},
      {"C:x", "", true},
      {"C:/x", "", true},
      {"z:\\x", "", true},
  };
  for (const auto& c : cases) {
    auto normalized = normalize_editor_rel_path(c.rel);
    if (c.invalid) {
      expect_error(normalized, "Invalid path");
    } else {
      ASSERT_TRUE(normalized) << c.rel << ": " << normalized.error();
      EXPECT_EQ(*normalized, c.normalized) << c.rel;
    }
  }
}

// Names are trimmed but compared with case, so " claude\n" resolves and "Claude" does not.
// `.cursor` exists as a plain file and `.codex` not at all, and both give the same error. The test
// never makes the drafts folder, so "anonymous" resolves only because the lookup creates it.
TEST(ResolveEditorRoot, NamesTheFourRootsAndNothingElse) {
  TempHome home;
  fs::create_directories(home.path() / ".claude");
  write_file(home.path() / ".cursor", "a file, not a folder");
  const std::string root_message = R"(root must be "claude", "cursor", "codex", or "anonymous")";
  EXPECT_EQ(root_message.size(), 56u);
  struct Case {
    std::string name;
    std::string error;  // empty: resolves
    fs::path folder;
  } cases[] = {
      {"claude", "", home.path() / ".claude"},
      {" claude\n", "", home.path() / ".claude"},
      {"anonymous", "", home.path() / ".penlore/editor-anonymous"},
      {"cursor", "Directory does not exist: " + (home.path() / ".cursor").string(), {}},
      {"codex", "Directory does not exist: " + (home.path() / ".codex").string(), {}},
      {"Claude", root_message, {}},
      {"", root_message, {}},
      {"home", root_message, {}},
  };
  for (const auto& c : cases) {
    auto root = resolve_editor_root(c.name);
    if (!c.error.empty()) {
      expect_error(root, c.error);
    } else {
      ASSERT_TRUE(root) << c.name << ": " << root.error();
      // Canonical is taken here and not in the table, since fs::canonical throws on a missing path
      // and the drafts folder exists only after the call above.
      EXPECT_EQ(*root, fs::canonical(c.folder)) << c.name;
    }
  }
}

TEST(ResolveEditorRoot, FollowsALinkedHomeAndCreatesTheDraftsFolder) {
  TempHome home;
  fs::create_directories(home.path() / "real/.claude");
  fs::create_symlink(home.path() / "real", home.path() / "linked");
  // The last argument 1 overwrites a HOME that is already set; with 0 the linked home would be
  // ignored.
  setenv("HOME", (home.path() / "linked").c_str(), 1);
  auto claude = resolve_editor_root("claude");
  ASSERT_TRUE(claude) << claude.error();
  EXPECT_EQ(*claude, home.path() / "real/.claude");
  auto drafts = resolve_editor_root("anonymous");
  ASSERT_TRUE(drafts) << drafts.error();
  EXPECT_EQ(*drafts, home.path() / "real/.penlore/editor-anonymous");
  EXPECT_TRUE(fs::is_directory(*drafts));
}

TEST(EditorHomeDir, ARelativeHomeIsNeverUsed) {
  TempHome home;
  // The password database gives a home for the test user; a relative HOME
  // is never taken as a folder under the working directory.
  setenv("HOME", "relative", 1);
  auto drafts = anonymous_drafts_dir();
  ASSERT_TRUE(drafts) << drafts.error();
  // Only the form is checked, because the folder itself depends on the account that runs the test.
  EXPECT_TRUE(drafts->is_absolute());
}

// Missing parents are made on disk while the file itself is not, so creating it is left to the
// caller. The root is passed in canonical form, which lets the results be compared with plain
// joined paths.
TEST(ResolveNewEditorPath, CreatesMissingParentsInsideTheRoot) {
  TempHome home;
  const fs::path root = fs::canonical(home.path());
  auto top = resolve_new_editor_path(root, "x.md");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(top->path, root / "x.md");
  EXPECT_FALSE(fs::exists(root / "x.md"));

  auto nested = resolve_new_editor_path(root, "a/b/x.md");
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_EQ(nested->path, root / "a/b/x.md");
  EXPECT_TRUE(fs::is_directory(root / "a/b"));
  EXPECT_FALSE(fs::exists(root / "a/b/x.md"));

  // Blank text normalizes to an empty path without error, yet a new file needs a name, so here it
  // is refused.
  expect_error(resolve_new_editor_path(root, " "), "Invalid path");
  expect_error(resolve_new_editor_path(root, "../x.md"), "Invalid path");
}

// The limit is inclusive: 8 * 1048576 = 8388608 bytes pass and one byte more fails. The size in
// the message is in whole megabytes, so 8388609 bytes also read as "8 MB".
TEST(ReadPreviewText, TheLimitIsEightMebibytes) {
  TempHome home;
  struct Case {
    size_t size;
    std::string error;
  } cases[] = {
      {8388608, ""},
      {8388609, "File too large to preview (8 MB; max 8 MB). Open in an external editor."},
      {20 * 1048576, "File too large to preview (20 MB; max 8 MB). Open in an external editor."},
  };
  for (const auto& c : cases) {
    write_file(home.path() / "big.md", "");
    // Growing an empty file fills it with zero bytes, which are valid UTF-8, so the text comes out
    // exactly as long as the file.
    fs::resize_file(home.path() / "big.md", c.size);
    auto text = read_preview_text(home.path() / "big.md");
    if (c.error.empty()) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(text->size(), c.size);
    } else {
      expect_error(text, c.error);
    }
  }
  // The literal is split because "\xFFb" would be read as one longer hex escape. FF can't occur in
  // UTF-8, and E4 B8 is a three-byte character cut short; the cut character becomes one U+FFFD,
  // not one for each byte.
  write_file(home.path() / "bad.md", "a\xFF" "b\xE4\xB8");
  EXPECT_EQ(read_preview_text(home.path() / "bad.md").value_or(""), "a\uFFFDb\uFFFD");
}

// Case is ignored, and the last dot decides. ".md" is a name without an extension, while "..md"
// has the stem "." and the extension ".md". A trailing slash leaves no file name, so "dir.md/" is
// not editable.
TEST(IsEditableExtension, KnowsTheTextExtensions) {
  struct Case {
    const char* path;
    bool editable;
  } cases[] = {
      {"README.MD", true}, {"a.Markdown", true}, {"x.tar.txt", true}, {"/a/b/c.mdx", true},
      {"rule.mdc", true},  {"..md", true},       {".md", false},      {"name.", false},
      {"notes", false},    {"a.mdown", false},   {"..", false},       {"a.m\xFF", false},
      {"dir.md/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_editable_extension(c.path), c.editable) << c.path;
}

// The first folder must match with its case and have something below it, so "notes" alone gives no
// page. Page and folder names can differ: "clips" leads to "clipboard".
TEST(SyncPageForRelPath, FirstMatchingFolderGivesThePage) {
  struct Case {
    const char* rel;
    std::optional<std::string> page;
  } cases[] = {
      {"notes/x.md", "notes"},
      {"conversations/2024/a.md", "conversations"},
      {"clips/2024-01-02/x.md", "clipboard"},
      {"plans/p.md", "plans"},
      {"imports/a.pdf", "imports"},
      {"notes", std::nullopt},
      {"Notes/x.md", std::nullopt},
      {"favorites/items/a.json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sync_page_for_rel_path(c.rel), c.page) << c.rel;
}

}  // namespace
}  // namespace penlore
