#include "storage/index/document_fields.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/reindex.h"
#include "storage/index/database.h"
#include "temp_home.h"

namespace penlore {
namespace {

TEST(DeriveTitle, FirstHashBlankLine) {
  struct Case {
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {"# # Weekly plan\n", "Weekly plan"},         {"intro\n# \nlater\n# Real\n", ""},
      {"---\n# comment\n---\n# Real\n", "comment"}, {"## Notes\n#Notes\n", "file-name"},
      {"#  Two spaces\r\n", " Two spaces"},         {"", "file-name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive_title("/d/notes/file-name.md", c.text), c.title) << c.text;
  }
}

TEST(DeriveCreatedAt, FrontMatterElseFileNamePrefix) {
  EXPECT_EQ(derive_created_at("/d/notes/scratch/2024-05-01-003.md", "text"), "2024-05-01");
  EXPECT_EQ(
      derive_created_at("/d/notes/scratch/2024-05-01-003.md", "---\ndate: 2024-04-30 10:00\n---\n"),
      "2024-04-30 10:00");
  EXPECT_EQ(derive_created_at("/d/meeting.md", ""), "meeting");
  EXPECT_EQ(derive_created_at("/d/会议记录一二三四五六七八.md", ""), "会议记录一二三四五六");
}

TEST(SourceTypes, PathAndFolderPrefixes) {
  struct Case {
    const char* text;
    const char* by_path;
    const char* by_folder;
  };
  const Case cases[] = {
      {"conversations/a.md", "conversation", "conversation"},
      {"notes/imports/a.md", "note", "note"},
      {"imports/a.md", "import", "import"},
      {"cursor-config/a.md", "config", "config"},
      {"claude-config", nullptr, "config"},
      {"notesX", nullptr, "note"},
      {"favorites/a.md", nullptr, nullptr},
      {"clips/a.md", "clip", "clip"},
      {"plans/a.md", "plan", "plan"},
      {"clipsX/a.md", nullptr, "clip"},
      {"notes", nullptr, "note"},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto path = source_type_for_path(c.text);
    auto folder = source_type_for_folder(c.text);
    EXPECT_EQ(path ? std::string(*path) : "-", c.by_path ? c.by_path : "-") << c.text;
    EXPECT_EQ(folder ? std::string(*folder) : "-", c.by_folder ? c.by_folder : "-") << c.text;
  }
}

// One rule for every "is this a Markdown document" question: the index,
// the folder listings, the watcher, the note commands and the capture all
// ask it, so that a file one of them takes is never one another ignores.
TEST(IsMarkdownName, ExtensionMdExactlyAndNotAHiddenName) {
  struct Case {
    const char* path;
    bool markdown;
  };
  const Case cases[] = {
      {"a.md", true},
      {"notes/manual/a.md", true},
      {"/h/.penlore/x.y.md", true},
      {"..md", true},
      {".md.md", true},
      {".md", false},
      {"notes/manual/.md", false},
      {"a.MD", false},
      {"a.markdown", false},
      {"a.mdx", false},
      {"a.md.txt", false},
      {"md", false},
      {"notes/x.md/", false},
      {"x.md/inner.txt", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_markdown_name(c.path), c.markdown) << c.path;
}

// A file that is no UTF-8 text is told about once, however many passes and
// rebuilds read it, and again only once its bytes change.
TEST(IndexedText, WarnsOnceAboutAFileThatIsNoTextUntilItChanges) {
  testing::TempHome home;
  const auto root = home.data_dir();
  const std::string latin1("caf\xe9\n", 5);
  testing::write_file(root / "notes/manual/latin1.md", latin1);
  testing::write_file(root / "notes/manual/text.md", "fine\n");
  testing::LogCapture log;
  auto warnings = [&] {
    const std::string text = log.text();
    size_t n = 0;
    for (size_t at = text.find("latin1.md is not UTF-8"); at != std::string::npos;
         at = text.find("latin1.md is not UTF-8", at + 1)) {
      ++n;
    }
    return n;
  };
  {
    auto db = open_index(root);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(reindex_all(*db, root).ok());
  }
  ASSERT_TRUE(rebuild_index(root).ok());
  EXPECT_EQ(indexed_text("notes/manual/latin1.md", latin1), "");
  EXPECT_EQ(warnings(), 1u);
  // Changed: told again, once.
  const std::string other("na\xefve\n", 6);
  EXPECT_EQ(indexed_text("notes/manual/latin1.md", other), "");
  EXPECT_EQ(indexed_text("notes/manual/latin1.md", other), "");
  EXPECT_EQ(warnings(), 2u);
  // Text for a while, then not again: told again.
  EXPECT_EQ(indexed_text("notes/manual/latin1.md", "fixed\n"), "fixed\n");
  EXPECT_EQ(indexed_text("notes/manual/latin1.md", other), "");
  EXPECT_EQ(warnings(), 3u);
}

}  // namespace
}  // namespace penlore
