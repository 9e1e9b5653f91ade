#include "storage/index/document_fields.h"

#include <gtest/gtest.h>

#include "index_fixture.h"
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

// A scratch note or a clip is named by its date: without a heading its
// first line of text titles it, in every view that shows it.
TEST(DeriveTitle, FirstLineOfTextOfAFileNamedByItsDate) {
  struct Case {
    const char* path;
    std::string text;
    std::string title;
  };
  const std::string long_line(150, 'a');
  const Case cases[] = {
      {"/d/notes/scratch/2024-05-01-003.md", "---\ndate: 2024-05-01\n---\n\nbuy milk\r\nand bread\n", "buy milk"},
      {"/d/notes/scratch/2024-05-01-003.md", "  call Ann  \n", "call Ann"},
      {"/d/notes/scratch/2024-05-01-003.md", "## sub\n#tag\n![shot](a.png)\n\nthe text\n", "the text"},
      {"/d/notes/scratch/2024-05-01-003.md", "intro\n# Heading\n", "Heading"},
      {"/d/notes/scratch/2024-05-01-003.md", "---\ndate: 2024-05-01\n---\n\n", "2024-05-01-003"},
      {"/d/clips/2024-05-01-120000.md", "![screenshot](2024-05-01-120000.png)\n", "2024-05-01-120000"},
      {"/d/notes/scratch/2024-05-01-003.md", long_line, std::string(100, 'a') + "…"},
      {"/d/notes/scratch/2024-05-01-003.md", std::string(100, 'b'), std::string(100, 'b')},
      {"/d/notes/manual/Plan.md", "plain text\n", "Plan"},
      {"/d/notes/scratch/2024-5-01-003.md", "not a date\n", "2024-5-01-003"},
  };
  for (const auto& c : cases) EXPECT_EQ(derive_title(c.path, c.text), c.title) << c.path << ": " << c.text;
  std::string chinese;
  for (int i = 0; i < 120; ++i) chinese += "记";
  std::string cut;
  for (int i = 0; i < 100; ++i) cut += "记";
  EXPECT_EQ(derive_title("/d/notes/scratch/2024-05-01-003.md", chinese), cut + "…");
}

// An index made when such a note was titled by its name titles it by its
// text after the next full reindex, though its file did not change.
TEST(DeriveTitle, AnOlderIndexRetitlesItsNotesNamedByDate) {
  testing::TempHome home;
  const auto root = home.data_dir();
  testing::write_file(root / "notes/scratch/2024-05-01-003.md", "buy milk\n");
  testing::write_file(root / "notes/manual/Plan.md", "# Plan\n");
  {
    auto db = open_index(root);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(reindex_all(*db, root).ok());
    ASSERT_TRUE(db->exec("UPDATE documents SET title = '2024-05-01-003' WHERE title = 'buy milk';"
                         "UPDATE metadata SET value = '2' WHERE key = 'index_schema_version'")
                    .ok());
  }
  auto db = open_index(root);
  ASSERT_TRUE(db.ok()) << db.error();
  ASSERT_TRUE(reindex_all(*db, root).ok());
  EXPECT_EQ(testing::query_rows(*db, "SELECT title FROM documents ORDER BY file_path"),
            (std::vector<std::string>{"Plan", "buy milk"}));
  EXPECT_EQ(testing::query_rows(*db, "SELECT title FROM search_index WHERE search_index MATCH 'milk'"),
            (std::vector<std::string>{"buy milk"}));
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
