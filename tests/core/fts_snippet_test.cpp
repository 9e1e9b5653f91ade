#include "storage/index/fts_snippet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/index/database_queries.h"
#include "temp_home.h"

namespace penlore {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A note as the notes page writes it: front matter, a heading, a table near
// the top and text below it.
const std::string kMeeting =
    "---\ntitle: Team sync\ndate: 2026-12-01T10:00:00+01:00\ntags: planning\n---\n\n"
    "# Team sync\n\n| Owner | Task | Due |\n|---|:-:|---|\n| Ada | Order the Laptops | Friday |\n"
    "| Lin | Review | Monday |\n\nThe laptop budget is fixed.\n";

class SnippetSearchTest : public ::testing::Test {
 protected:
  void write(const std::string& rel, const std::string& text) {
    testing::write_file(home_.data_dir() / rel, text);
  }
  std::string snippet(const std::string& query) {
    auto hits = search_documents(home_.data_dir(), query, "all", 30);
    EXPECT_TRUE(hits.ok()) << hits.error();
    if (!hits.ok() || hits->size() != 1) {
      ADD_FAILURE() << "expected one hit for " << query;
      return "";
    }
    return hits->front().snippet;
  }

  testing::TempHome home_;
};

TEST_F(SnippetSearchTest, ShowsTheBodyAroundTheMatchWithoutFrontMatterOrTableRules) {
  write("notes/manual/meeting.md", kMeeting);
  struct Case {
    const char* query;
    const char* shown;  // the matched word, in the text's case
  };
  // "budget": a full-text hit near the top; "aptop": a substring hit only;
  // "LAPTOPS": a substring hit in another case than the text's.
  for (const Case c : {Case{"budget", "**budget**"}, Case{"aptop", "Laptops"}, Case{"LAPTOPS", "Laptops"}}) {
    const std::string text = snippet(c.query);
    EXPECT_THAT(text, HasSubstr(c.shown)) << c.query;
    EXPECT_THAT(text, Not(HasSubstr("date:"))) << c.query;
    EXPECT_THAT(text, Not(HasSubstr("title:"))) << c.query;
    EXPECT_THAT(text, Not(HasSubstr("|---|"))) << c.query;
    EXPECT_THAT(text, Not(HasSubstr("---"))) << c.query;
    // The rows stay rows: a reader shows them as lines, not one run of bars.
    if (text.find("Owner") != std::string::npos) {
      EXPECT_THAT(text, HasSubstr("| Owner | Task | Due |\n| Ada |")) << c.query;
    }
  }
}

// A card shows a snippet's first lines only: the match stands on the first.
TEST_F(SnippetSearchTest, StartsOnTheLineOfTheFirstMatch) {
  std::string lines;
  for (int i = 1; i <= 10; ++i) {
    lines += i == 8 ? "line 8 has the quokka in it\n" : "line " + std::to_string(i) + "\n";
  }
  write("notes/manual/lines.md", "---\ndate: 2026-12-01T10:00:00+01:00\n---\n\n# Lines\n\n" + lines);
  EXPECT_EQ(snippet("quokka"), "...line 8 has the **quokka** in it\nline 9\nline 10\n");
  EXPECT_EQ(snippet("uokk"), "...line 8 has the quokka in it\nline 9\nline 10");
  // Far into a long line: a few words before it.
  std::string words;
  for (int i = 0; i < 30; ++i) words += "w" + std::to_string(i) + " ";
  write("notes/manual/lines.md", "# Long\n" + words + "quokka " + words + "\n");
  EXPECT_EQ(snippet("quokka"), "...w25 w26 w27 w28 w29 **quokka** w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13...");
}

TEST_F(SnippetSearchTest, AMatchOnlyInTheFrontMatterShowsThatFieldsLineAlone) {
  write("notes/manual/meeting.md", kMeeting);
  EXPECT_EQ(snippet("planning"), "tags: **planning**");
  // Not found by the full-text query ("lanning" is no word): the substring.
  EXPECT_EQ(snippet("lanning"), "tags: planning");
  // Words in the front matter and in the body: the body's match.
  write("notes/manual/meeting.md",
        "---\ntitle: CMake Ninja notes\ndate: 2026-12-01T10:00:00+01:00\n---\n\n# Build\n\nRun cmake -G Ninja once.\n");
  EXPECT_EQ(snippet("CMake Ninja"), "...Run **cmake** -G **Ninja** once.\n");
  EXPECT_EQ(snippet("MAKE -G"), "...Run cmake -G Ninja once.");
  // A field found by its value, a blank body too.
  write("notes/manual/meeting.md", "---\ntitle: Quokka notes\ntags: x\n---\n\n");
  EXPECT_EQ(snippet("quokka"), "title: **Quokka** notes");
}

TEST_F(SnippetSearchTest, DocumentFoundByItsTitleShowsTheStartOfItsBody) {
  write("notes/manual/laptop.md", "---\ndate: 2026-12-01T10:00:00+01:00\n---\n\nBring the charger.\n");
  EXPECT_EQ(snippet("laptop"), "Bring the charger.\n");
  write("notes/manual/laptop.md", "---\ndate: 2026-12-01T10:00:00+01:00\n---\n\n" + std::string(130, 'z'));
  EXPECT_EQ(snippet("apto"), std::string(120, 'z') + "...");
  // Nothing but front matter: nothing to show.
  write("notes/manual/laptop.md", "---\ndate: 2026-12-01T10:00:00+01:00\n---\n\n");
  EXPECT_EQ(snippet("laptop"), "");
  EXPECT_EQ(snippet("apto"), "");
}

TEST_F(SnippetSearchTest, FullTextWindowStartsAtTheBodyAndCutsOnlyWhatItLeavesOut) {
  std::string body;
  for (int i = 0; i < 40; ++i) body += " w" + std::to_string(i);
  write("notes/manual/n.md", "---\ndate: 2026-12-01T10:00:00+01:00\n---\nneedle" + body + "\n");
  EXPECT_EQ(snippet("needle"), "**needle** w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18...");
  write("notes/manual/n.md", "---\ndate: 2026-12-01T10:00:00+01:00\n---\nw" + body + " needle\n");
  EXPECT_EQ(snippet("needle"), "...w35 w36 w37 w38 w39 **needle**\n");
}

TEST(MakeSnippet, StartsOnTheLineOfTheFirstOccurrence) {
  auto umlauts = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "ü";
    return out;
  };
  struct Case {
    std::string text;
    std::string query;
    std::string snippet;
  };
  const std::string sixty(60, 'a');
  const std::string thirty(30, 'a');
  const std::string long_text = std::string(130, 'c');
  const Case cases[] = {
      // Far into its line: 30 characters before it, 60 after.
      {sixty + "Q" + sixty, "Q", "..." + thirty + "Q" + sixty},
      {"x" + sixty + "Q", "Q", "..." + thirty + "Q"},
      {"Q" + sixty + "y", "Q", "Q" + sixty + "..."},
      // From the start of its line; line breaks stay, CR LF as LF.
      {"line\none\r\nQ\r\nend\n", "Q", "...Q\nend"},
      {"l1\nl2\nl3\nl4\nl5\nl6\nl7\nthe Q on line 8\nl9\n", "Q", "...the Q on line 8\nl9"},
      {"  Q  ", "Q", "Q"},
      {"é" + sixty + "Q", "Q", "..." + thirty + "Q"},
      {"ééé Q ééé", "Q", "ééé Q ééé"},
      {long_text, "missing", std::string(120, 'c') + "..."},
      {"  short text  ", "missing", "short text"},
      // As the substring search: ASCII letters in either case, '_' any one
      // character, the part before a '%'.
      {"q", "Q", "q"},
      {"the Index of it", "dEX", "the Index of it"},
      {std::string(70, 'x') + " Straße ", "STRA_E", "..." + std::string(29, 'x') + " Straße"},
      {std::string(70, 'x') + " one two", "ONE%TWO", "..." + std::string(29, 'x') + " one two"},
      // Widths count characters, not bytes, at both cuts.
      {std::string(100, 'x') + "ü" + umlauts(60) + "Q" + umlauts(60) + "ü" + long_text, "Q",
       "..." + umlauts(30) + "Q" + umlauts(60) + "..."},
      {"ö" + std::string(200, 'x'), "missing", "ö" + std::string(119, 'x') + "..."},
      // A line break in the text matches a blank in the query.
      {"one\ntwo", "e t", "one\ntwo"},
      // The body's start is no cut; a table rule is left out.
      {"---\ndate: 2026\n---\n\n| Q | b |\n|---|---|\n| c | d |\n", "Q", "| Q | b |\n| c | d |"},
      // Only in the front matter: that field's line alone, cut when long.
      {"---\ndate: 2026\n---\nno match here\n", "2026", "date: 2026"},
      {"---\ntags: x, Q\ntitle: t\n---\n\n", "Q", "tags: x, Q"},
      {"---\nsummary: " + std::string(50, 'y') + " Q " + std::string(100, 'z') + "\nb: c\n---\nbody\n", "Q",
       "..." + std::string(29, 'y') + " Q " + std::string(59, 'z') + "..."},
      // In the body and the front matter: the body's.
      {"---\ntitle: a Q\n---\n\nthe Q\n", "Q", "the Q"},
      // Found by the title alone, nothing but front matter: nothing.
      {"---\ndate: 2026\n---\n\n\n", "missing", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(make_snippet(c.text, c.query, 60), c.snippet) << c.text;
  }
}

TEST(SnippetText, BodyOffsetAndTableRules) {
  EXPECT_EQ(body_offset("---\na: 1\n---\nbody"), 13u);
  EXPECT_EQ(body_offset("---\na: 1\n---   \r\nbody"), 17u);
  EXPECT_EQ(body_offset("---\na: 1\n---"), 12u);
  EXPECT_EQ(body_offset("no front matter\n---\n"), 0u);
  EXPECT_EQ(without_table_rules("| a | b |\n|---|:-:|\n| c | d |"), "| a | b |\n| c | d |");
  EXPECT_EQ(without_table_rules("|---|\n---\n- item\n| - |"), "---\n- item\n");
}

}  // namespace
}  // namespace penlore
