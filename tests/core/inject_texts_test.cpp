// The fixed integration texts, pinned byte for byte by their SHA-256 for one
// data directory, plus the language choice and the marked-block rules.
#include <gtest/gtest.h>

#include <string>

#include "inject/claude_md.h"
#include "inject/cursor_rule.h"
#include "inject/language.h"
#include "inject/marked_block.h"
#include "inject/save_skill.h"
#include "inject/session_log_skill.h"
#include "inject/settings_hook.h"
#include "utils/sha256.h"

namespace penlore {
namespace {

// This path is written into the texts built from it, so another value here changes their lengths
// and digests.
constexpr std::string_view kDir = "/home/u/.penlore";

// The length counts UTF-8 bytes, not characters: a curly quote or a dash adds three, as does each
// common Chinese character.
struct Golden {
  const char* name;
  std::string text;
  size_t bytes;
  const char* sha256;
};

TEST(InjectTexts, MatchTheirFixedTextsByteForByte) {
  // An intended edit of a text needs its new digest here, and its new length where that changed.
  const Golden cases[] = {
      {"claude md en", build_claude_md_block(kDir, false), 1903,
       "5390b46e8f466781254e778f7eba86e01b3d28dc3dff878116544d247056a033"},
      {"claude md zh", build_claude_md_block(kDir, true), 1764,
       "26c14d70abd214cdea24b6b2c6717b931e47cfceec47e81fff577021a0a12c9e"},
      {"hook command", build_post_tool_hook_command(kDir).value(), 939,
       "e91b25acde73ba9f4a13dbbf224e019c513fb41a55f591dec3c849da757a204d"},
      {"skill en", build_session_log_skill(kDir, false), 2185,
       "65f0662e52ef72ec269b2d8caffc302febd3e9509aca6a10c1ed97926f0b3ab6"},
      {"skill zh", build_session_log_skill(kDir, true), 2973,
       "8100cd799d66a1635dc602bacb95177142875f8b3d0df075e2ddb0422d6ccf18"},
      {"cursor rule en", build_cursor_rule(kDir, false), 4414,
       "364c05ba3680b68f90320f5f1e961c328aeebae7acb9adb699a9b578207d2ed8"},
      {"cursor rule zh", build_cursor_rule(kDir, true), 4775,
       "f802f5cdb1cbeff596769e1a21ed81d44467d249cfdf5050350bea97e752131f"},
      {"save skill", build_save_skill(), 2861,
       "bb96cc6cf3586f22d9dedc062089561c37f85e35e6b8c7ab5c8646c9345005e6"},
  };
  for (const auto& c : cases) {
    // A wrong length tells how many bytes came or went, which a digest cannot. Neither check stops
    // the loop, so one run names each text that changed.
    EXPECT_EQ(c.text.size(), c.bytes) << c.name;
    EXPECT_EQ(sha256_hex(c.text), c.sha256) << c.name;
  }
}

// A digest only tells that something differs. These checks name the places that are easily lost in
// an edit: curly quotes, dashes, arrows and the exact line ends.
TEST(InjectTexts, KeepTypographicCharactersAndLineEnds) {
  const std::string skill_en = build_session_log_skill(kDir, false);
  EXPECT_NE(skill_en.find("Use the user\u2019s local date"), std::string::npos);
  // Together with the next check this demands exactly one line end after the last line.
  EXPECT_TRUE(skill_en.ends_with("`/home/u/.penlore`\n"));
  EXPECT_FALSE(skill_en.ends_with("\n\n"));

  const std::string rule_en = build_cursor_rule(kDir, false);
  // The English rule has an empty line between alwaysApply and the closing dashes. The Chinese
  // one, checked below, has none.
  EXPECT_TRUE(rule_en.starts_with("---\ndescription: Penlore \u2014 sync conversations & notes to "
                                  "Git (~/.penlore), always apply\nalwaysApply: true\n\n---\n\n"
                                  "<!-- [penlore:start] -->\n"));
  EXPECT_NE(rule_en.find("new topic \u2192 new file"), std::string::npos);
  // The block's end marker is the last thing in the rule, with no line end after it.
  EXPECT_TRUE(rule_en.ends_with("skip `notes/manual`.\n\n<!-- [penlore:end] -->"));

  const std::string rule_zh = build_cursor_rule(kDir, true);
  EXPECT_TRUE(rule_zh.starts_with("---\ndescription: Penlore \u2014 \u5c06\u5bf9\u8bdd"));
  EXPECT_NE(rule_zh.find("alwaysApply: true\n---\n\n<!-- [penlore:start] -->"), std::string::npos);

  const std::string block_zh = build_claude_md_block(kDir, true);
  EXPECT_NE(block_zh.find("\u201c\u5199\u6587\u6863 / \u62a5\u544a"), std::string::npos);
  // The data directory is filled in, while the title in braces stays in the text as a literal
  // placeholder.
  EXPECT_NE(block_zh.find("`/home/u/.penlore/notes/manual/{\u6807\u9898}.md`"),
            std::string::npos);
  EXPECT_TRUE(block_zh.ends_with("\n<!-- [penlore:end] -->"));

  const std::string save = build_save_skill();
  EXPECT_NE(save.find("on the user\u2019s machine and normalize `%z` to `\u00b1HH:MM`"),
            std::string::npos);
  EXPECT_TRUE(save.ends_with("\"I have saved the conversation\" and save silently.\n"));
}

TEST(IsChineseLang, LowerCasesButDoesNotTrim) {
  // Case is folded before the comparison, so "Zh-Cn" matches as "zh-cn". The rest must match
  // exactly: an underscore, another region or a space at either end makes the answer false.
  const std::pair<const char*, bool> cases[] = {
      {"zh", true},     {"ZH", true},     {"zh-CN", true},    {"Zh-Cn", true},
      {"chinese", true}, {"CHINESE", true}, {"zh_CN", false},  {"zh-TW", false},
      {" zh", false},   {"zh ", false},   {"en", false},      {"", false},
      {"CH\u0130NESE", false},  // dotted capital I lower-cases to "i" plus a combining dot
  };
  for (const auto& [lang, chinese] : cases) EXPECT_EQ(is_chinese_lang(lang), chinese) << lang;
}

// White space next to the cut goes, and what is left on both sides is joined by one empty line. If
// one side is left empty, the other stands alone with no separator. Text without a complete block
// comes back untouched, its last line end included.
TEST(RemoveMarkedBlock, CutsTheFirstWellFormedBlock) {
  const std::string S(kBlockStartMarker), E(kBlockEndMarker);
  // In the fourth case "before  \n\n" loses its tail and "\n\n  after\n" its head, giving
  // "before\n\nafter\n": the line end after "after" is not next to the cut and stays. The end
  // marker is looked for after the start marker, so a stray earlier one is kept as plain text.
  const std::pair<std::string, std::string> cases[] = {
      {"no markers\n", "no markers\n"},
      {"", ""},
      {S + "\nbody\n" + E, ""},
      {"before  \n\n" + S + "\nx\n" + E + "\n\n  after\n", "before\n\nafter\n"},
      {"before\n" + S + "x" + E + "\n", "before"},
      {"\n" + S + "x" + E + "after", "after"},
      // Unicode white space (ideographic space, no-break space) is trimmed too.
      {"before\u3000\n" + S + E + "\u00a0after", "before\n\nafter"},
      // Only a start marker, or only an end marker: unchanged.
      {"a " + S + " b", "a " + S + " b"},
      {"a " + E + " b", "a " + E + " b"},
      // An end marker before the start marker does not close it.
      {"a " + E + " b " + S + " c", "a " + E + " b " + S + " c"},
      {"a " + E + " b\n" + S + " c " + E + " d", "a " + E + " b\n\nd"},
      // Only the first block goes.
      {S + "1" + E + "\nmid\n" + S + "2" + E, "mid\n" + S + "2" + E},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(remove_marked_block(text), expected) << text;
}

// Trailing white space of the text is replaced by one empty line before the block, and nothing is
// added after the block.
TEST(AppendMarkedBlock, BlockClosesTheText) {
  EXPECT_EQ(append_marked_block("", "B"), "B");
  // Only a truly empty text yields the bare block. White space alone is trimmed to nothing but
  // still gets the separator, hence the two leading line ends.
  EXPECT_EQ(append_marked_block(" \n\t\n", "B"), "\n\nB");
  EXPECT_EQ(append_marked_block("text\n\n\n", "B"), "text\n\nB");
}

}  // namespace
}  // namespace penlore
