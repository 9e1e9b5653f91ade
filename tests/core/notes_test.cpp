/*
 * Tests the path from a title and a text to a Markdown file: titles become file names, headings
 * are compared in a normalized form, manual notes are written, appended to or replaced, scratch
 * notes are numbered by day, and bare dates of today become full time stamps. The title and
 * heading tests are plain tables, while the others work in a temporary home and read the files
 * back. Since the time stamps depend on the clock, masked() replaces them before texts are
 * compared.
 */
#include "storage/files/notes.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "temp_home.h"
#include "utils/datetime.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Matches a stamp such as 2024-05-01T09:30:00+02:00, with whole seconds and a numeric offset. A
// stamp with fractions or a final Z would stay unmasked and so fail the comparison.
constexpr const char* kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)";

// The text with every time stamp replaced by "<TS>".
std::string masked(std::string text) {
  RE2::GlobalReplace(&text, kStamp, "<TS>");
  return text;
}

// A character that is not allowed becomes one "_", counted by character and not by byte: the
// four-byte emoji gives a single "_". The stem then drops blanks at the ends and turns inner ones
// into "-", so "Weekly plan: Q3?" goes through "Weekly plan_ Q3_" to "Weekly-plan_-Q3_". A tab is
// no such blank and ends as "_".
TEST(SanitizeNoteTitle, KeepsLettersDigitsBlankDashUnderscore) {
  struct Case {
    const char* title;
    const char* sanitized;
    const char* stem;
  } cases[] = {
      {"Weekly plan: Q3?", "Weekly plan_ Q3_", "Weekly-plan_-Q3_"},
      {"  padded  ", "  padded  ", "padded"},
      {"\xE4\xB8\xAD\xE6\x96\x87 \xE7\xAC\x94\xE8\xAE\xB0", "\xE4\xB8\xAD\xE6\x96\x87 \xE7\xAC\x94\xE8\xAE\xB0",
       "\xE4\xB8\xAD\xE6\x96\x87-\xE7\xAC\x94\xE8\xAE\xB0"},
      {"a/b\\c..", "a_b_c__", "a_b_c__"},
      {"tab\there", "tab_here", "tab_here"},
      {"x\xC2\xB2 \xD9\xA3", "x\xC2\xB2 \xD9\xA3", "x\xC2\xB2-\xD9\xA3"},  // superscript two, Arabic-Indic three
      {"smile \xF0\x9F\x98\x80", "smile _", "smile-_"},
      {"?", "_", "_"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_note_title(c.title), c.sanitized) << c.title;
    EXPECT_EQ(manual_note_file_stem(c.title), c.stem) << c.title;
  }
}

// The same table is checked by the notes page, which probes this file before
// create_manual would replace it.
TEST(ManualNoteFileStem, SharedTableWithThePage) {
  std::ifstream in(std::string(PENLORE_TEST_CASES_DIR) + "/manual-note-file-names.json");
  ASSERT_TRUE(in) << "missing table of cases";
  const auto table = nlohmann::json::parse(in);
  // With an empty table the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    const auto title = c.at("title").get<std::string>();
    EXPECT_EQ("notes/manual/" + manual_note_file_stem(title) + ".md", c.at("path").get<std::string>()) << title;
  }
}

// "  Weekly   Plan ## " loses its outer blanks and closing # signs, the inner run shrinks to one
// blank, and lower-casing gives "weekly plan". Lower-casing follows full Unicode rules, so the
// result can be longer than the input: the two bytes of İ become three.
TEST(NormalizeHeading, TrimsCollapsesAndLowerCases) {
  struct Case {
    const char* text;
    const char* normalized;
  } cases[] = {
      {"  Weekly   Plan ## ", "weekly plan"},
      {"Title\t\xE3\x80\x80 Two", "title two"},  // ideographic space is White_Space
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // final sigma
      {"\xC4\xB0", "i\xCC\x87"},                                // full lower-casing
      {"###", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_heading(c.text), c.normalized) << c.text;
}

// nullopt means that the body does not start with the title's heading, while "" means that the
// heading was all there was. The blank after "#" may be missing, but a blank or an empty line
// before it rules out a match.
TEST(StripTitleHeading, OnlyTheTitlesLevelOneHeading) {
  struct Case {
    const char* body;
    std::optional<std::string> rest;
  } cases[] = {
      {"# Weekly Plan\nnext", "next"},
      {"#weekly   plan #\r\nnext", "next"},
      {"# Weekly Plan", ""},
      {"## Weekly Plan\nnext", std::nullopt},
      {"# Other\nnext", std::nullopt},
      {"\n# Weekly Plan", std::nullopt},
      {" # Weekly Plan", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_title_heading("Weekly plan", c.body), c.rest) << c.body;
}

TEST(SaveManualNote, WritesNewNoteWithExactText) {
  TempHome home;
  auto rel = save_manual_note(home.data_dir(), "Weekly plan: Q3?", "Line one\nLine two", false);
  ASSERT_TRUE(rel.ok()) << rel.error();
  // The sanitized form serves for the file name; the front matter and the heading below keep the
  // title with its ":" and "?".
  EXPECT_EQ(*rel, "notes/manual/Weekly-plan_-Q3_.md");
  const std::string text = read_file(home.data_dir() / *rel);
  EXPECT_EQ(masked(text),
            "---\ntitle: Weekly plan: Q3?\ncreated: <TS>\nupdated: <TS>\n---\n\n"
            "# Weekly plan: Q3?\n\nLine one\nLine two\n");
  // The first stamp in the text is the one after "created". Finding it again after "updated" shows
  // that both lines carry the same time, which the masked comparison cannot tell.
  std::string first;
  ASSERT_TRUE(RE2::PartialMatch(text, std::string("(") + kStamp + ")", &first));
  EXPECT_NE(text.find("updated: " + first), std::string::npos) << "same stamp twice";
}

TEST(SaveManualNote, CleansTheBodyOfANewNote) {
  TempHome home;
  // A new note gets its own front matter and heading, so those in the content are removed to avoid
  // having them twice. Dashes around plain prose are not front matter and stay. The byte order
  // mark goes when a heading after it is removed, but stays in front of plain text.
  struct Case {
    const char* content;
    const char* body;
  } cases[] = {
      {"---\ntitle: Weekly plan\ntags: x\n---\n\n#  weekly   PLAN \n\nJust this line.", "Just this line."},
      {"\xEF\xBB\xBF\n# Weekly plan\r\n\r\nbody", "body"},
      {"#Weekly plan\ntext", "text"},
      {"## Weekly plan\ntext", "## Weekly plan\ntext"},
      {"---\ntitle: t\n---\nrest without heading", "rest without heading"},
      {"---\nJust prose\n---\nmore", "---\nJust prose\n---\nmore"},
      {"\xEF\xBB\xBF  plain text", "\xEF\xBB\xBF  plain text"},
      {"# Weekly plan", ""},
  };
  // All cases use the same title and so the same file, which each turn replaces because append is
  // false.
  for (const auto& c : cases) {
    auto rel = save_manual_note(home.data_dir(), "Weekly plan", c.content, false);
    ASSERT_TRUE(rel.ok()) << rel.error();
    EXPECT_EQ(masked(read_file(home.data_dir() / *rel)),
              std::string("---\ntitle: Weekly plan\ncreated: <TS>\nupdated: <TS>\n---\n\n"
                          "# Weekly plan\n\n") + c.body + "\n")
        << c.content;
  }
}

TEST(SaveManualNote, AppendsToExistingNote) {
  TempHome home;
  const fs::path dir = home.data_dir() / "notes/manual";
  // An existing "updated" line is rewritten in place with its indent; without one, a line is added
  // before the closing "---"; a note without front matter gets none. Two line breaks are put
  // before the new text whatever the note ends with, so "body\n" is followed by two empty lines
  // and "body" by one.
  struct Case {
    const char* existing;
    const char* expected;
  } cases[] = {
      {"---\ntitle: t\n  updated: old\n---\n\nbody", "---\ntitle: t\n  updated: <TS>\n---\n\nbody\n\nmore\n"},
      {"---\ntitle: t\n---\nbody\n", "---\ntitle: t\nupdated: <TS>\n---\nbody\n\n\nmore\n"},
      {"plain", "plain\n\nmore\n"},
  };
  for (const auto& c : cases) {
    write_file(dir / "t.md", c.existing);
    auto rel = save_manual_note(home.data_dir(), "t", "more", true);
    ASSERT_TRUE(rel.ok()) << rel.error();
    EXPECT_EQ(*rel, "notes/manual/t.md");
    EXPECT_EQ(masked(read_file(dir / "t.md")), c.expected) << c.existing;
  }
}

TEST(SaveManualNote, AppendWithoutExistingNoteWritesNewOneAndNoAppendReplaces) {
  TempHome home;
  const fs::path path = home.data_dir() / "notes/manual/t.md";
  // Append is asked for, but there is no note yet, so a complete new one is written.
  ASSERT_TRUE(save_manual_note(home.data_dir(), "t", "first", true).ok());
  EXPECT_EQ(masked(read_file(path)),
            "---\ntitle: t\ncreated: <TS>\nupdated: <TS>\n---\n\n# t\n\nfirst\n");
  ASSERT_TRUE(save_manual_note(home.data_dir(), "t", "second", false).ok());
  EXPECT_EQ(masked(read_file(path)),
            "---\ntitle: t\ncreated: <TS>\nupdated: <TS>\n---\n\n# t\n\nsecond\n");
}

TEST(SaveManualNote, ReadFailureWritesNothing) {
  TempHome home;
  const fs::path path = home.data_dir() / "notes/manual/t.md";
  // These bytes are not valid UTF-8, so the existing note cannot be read. Going on as if it were
  // empty would overwrite it, hence the check that the bytes are unchanged.
  write_file(path, "\xFF\xFE");
  auto rel = save_manual_note(home.data_dir(), "t", "more", true);
  ASSERT_FALSE(rel.ok());
  EXPECT_EQ(rel.error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_file(path), "\xFF\xFE");
}

TEST(CreateScratchNote, NumbersWithinADayAndReusesTheSmallestFreeNumber) {
  TempHome home;
  const fs::path root = home.data_dir();
  const std::string today = local_date_text(now());
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    auto rel = create_scratch_note(root, "idea " + std::to_string(i));
    ASSERT_TRUE(rel.ok()) << rel.error();
    paths.push_back(*rel);
  }
  const std::string prefix = "notes/scratch/" + today + "-";
  EXPECT_EQ(paths, (std::vector<std::string>{prefix + "001.md", prefix + "002.md", prefix + "003.md"}));
  EXPECT_EQ(masked(read_file(root / paths[0])), "---\ndate: <TS>\n---\n\nidea 0\n");

  fs::remove(root / paths[0]);
  // 002 and 003 are still there, yet the gap at 001 is filled before the count goes on.
  auto again = create_scratch_note(root, "");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, prefix + "001.md");
  // Now 001 to 003 are files and 004 is a folder, so the next free number is 005.
  fs::create_directory(root / (prefix + "004.md"));  // a folder blocks its number too
  EXPECT_EQ(*create_scratch_note(root, ""), prefix + "005.md");
}

TEST(FillTodayTimestamps, RewritesTodaysDatesInContentFoldersOnly) {
  TempHome home;
  const fs::path root = home.data_dir();
  const std::string today = "---\ndate: " + local_date_text(now()) + "\n---\nbody";
  const std::string old = "---\ndate: 2001-01-01\n---\nbody";
  // Of the files below, just this one and b.md are to change. The others show what is left alone:
  // an older date, a folder that does not count as content, the ending .MD, a .txt file and a file
  // directly in the root.
  write_file(root / "notes/manual/a.md", today);
  write_file(root / "conversations/2024/05/b.md", today);
  write_file(root / "plans/c.md", old);
  write_file(root / "favorites/items/d.md", today);
  write_file(root / "notes/e.MD", today);
  write_file(root / "notes/f.txt", today);
  write_file(root / "g.md", today);
  // A content folder that is a link leading out is not the repository's.
  write_file(home.path() / "outside/h.md", today);
  // The next test shows that imports is searched when it is a real folder, so h.md stays unchanged
  // here only because the link is not followed.
  std::filesystem::create_directory_symlink(home.path() / "outside", root / "imports");

  auto count = fill_today_timestamps(root);
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(*count, 2u);
  EXPECT_EQ(masked(read_file(root / "notes/manual/a.md")), "---\ndate: <TS>\n---\nbody");
  EXPECT_EQ(masked(read_file(root / "conversations/2024/05/b.md")), "---\ndate: <TS>\n---\nbody");
  EXPECT_EQ(read_file(root / "plans/c.md"), old);
  EXPECT_EQ(read_file(home.path() / "outside/h.md"), today);
  for (const char* untouched : {"favorites/items/d.md", "notes/e.MD", "notes/f.txt", "g.md"}) {
    EXPECT_EQ(read_file(root / untouched), today) << untouched;
  }
  // A second run finds nothing to do, since the dates now carry a time.
  EXPECT_EQ(*fill_today_timestamps(root), 0u);
}

TEST(FillTodayTimestamps, StopsAtAFileThatIsNotUtf8) {
  TempHome home;
  // \xC3 opens a two-byte character, but \x28 cannot continue one.
  write_file(home.data_dir() / "imports/bad.md", "\xC3\x28");
  auto count = fill_today_timestamps(home.data_dir());
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error(), "stream did not contain valid UTF-8");
  // A root that does not exist counts as having no files and is not an error.
  EXPECT_EQ(*fill_today_timestamps(home.path() / "no-such-root"), 0u);
}

}  // namespace
}  // namespace penlore
