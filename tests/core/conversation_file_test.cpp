// Conversation files: paths, slugs and the rendered Markdown.
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/conversation_file.h"

namespace penlore {
namespace {

std::string conversation_repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// `count` lines "<prefix>1" ... each ended by a line feed.
std::string numbered_lines(const std::string& prefix, int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += prefix + std::to_string(i) + "\n";
  return out;
}

// The fixed fields here and the text of kHead describe the same session; change them together.
// is_codex keeps its default, which renders as the claude-code source.
ConvertedSession session_with(std::vector<CapturedMessage> messages) {
  ConvertedSession session;
  session.title = "T";
  session.date = "2025-03-14T10:00:00+08:00";
  session.session_id = "s1";
  session.project = "/p";
  session.messages = std::move(messages);
  return session;
}

// The count in the head is of user messages alone, so this text fits only sessions with exactly
// one.
const std::string kHead =
    "---\ntitle: T\ndate: 2025-03-14T10:00:00+08:00\nsession_id: s1\nproject: /p\n"
    "source: claude-code-capture\nmessages: 1\n---\n\n# T\n\n";

TEST(ConversationPath, MonthFolderDayPrefixAndSlug) {
  // Folder and day come from local time, so the zone has to be fixed. At eight hours ahead, 23:30
  // UTC on 31 March is 07:30 on 1 April, which moves the file to the folder `2025-04` with the
  // prefix `04-01`.
  setenv("TZ", "Asia/Shanghai", 1);
  struct Case {
    std::string date;
    std::string title;
    std::string path;
  };
  // Outer spaces are trimmed, inner ones become hyphens, and a colon becomes an underscore. The
  // limit of 60 counts characters, not bytes: 70 letters are cut to 60, while 30 characters of
  // three bytes each, 90 bytes in all, stay whole.
  const Case cases[] = {
      {"2025-03-14T10:00:00+08:00", "Fix the build", "conversations/2025-03/03-14-Fix-the-build.md"},
      {"2025-03-31T23:30:00+00:00", "x", "conversations/2025-04/04-01-x.md"},
      {"2025-03-14T10:00:00+08:00", "Fix: the build", "conversations/2025-03/03-14-Fix_-the-build.md"},
      {"2025-03-14T10:00:00+08:00", "", "conversations/2025-03/03-14-.md"},
      {"2025-03-14T10:00:00+08:00", "  padded  ", "conversations/2025-03/03-14-padded.md"},
      {"2025-03-14T10:00:00+08:00", conversation_repeat("a", 70),
       "conversations/2025-03/03-14-" + conversation_repeat("a", 60) + ".md"},
      {"2025-03-14T10:00:00+08:00", conversation_repeat("\xE4\xB8\xAD", 30),
       "conversations/2025-03/03-14-" + conversation_repeat("\xE4\xB8\xAD", 30) + ".md"},
      // An emoji lies above U+4E00 and stays; an ideographic full stop does not.
      {"2025-03-14T10:00:00+08:00", "ok\xF0\x9F\x98\x80\xE3\x80\x82",
       "conversations/2025-03/03-14-ok\xF0\x9F\x98\x80_.md"},
      {"2025-03-14T10:00:00+08:00", "caf\xC3\xA9 \xD9\xA3", "conversations/2025-03/03-14-caf\xC3\xA9-\xD9\xA3.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(conversation_path(c.date, c.title), c.path) << c.title;

  // A date that does not parse takes the current time.
  std::string path = conversation_path("not a date", "t");
  // The current date is not known to the test, so only the century and the slug are checked.
  EXPECT_TRUE(path.starts_with("conversations/20")) << path;
  EXPECT_TRUE(path.ends_with("-t.md")) << path;
}

// Any role but `user` is headed Assistant, and an empty time drops the parentheses. Content is
// copied with its own final line feed before the blank line, hence three line feeds after `hi`.
TEST(RenderConversation, ShortConversation) {
  auto session = session_with({{"user", "hello", "10:00:00"},
                               {"assistant", "hi\n", ""},
                               {"tool", "odd role", "10:00:02"}});
  EXPECT_EQ(render_conversation(session),
            kHead +
                "### User (10:00:00)\n\nhello\n\n"
                "### Assistant\n\nhi\n\n\n"
                "### Assistant (10:00:02)\n\nodd role\n\n");
  session.is_codex = true;
  session.messages = {{"assistant", "a", ""}};
  EXPECT_EQ(render_conversation(session),
            "---\ntitle: T\ndate: 2025-03-14T10:00:00+08:00\nsession_id: s1\nproject: /p\n"
            "source: codex-capture\nmessages: 0\n---\n\n# T\n\n### Assistant\n\na\n\n");
}

TEST(RenderConversation, MessageOf81LinesIsCutTo80) {
  auto session = session_with({{"user", numbered_lines("l", 81), ""}});
  std::string body = numbered_lines("l", 80);
  // A cut message is joined from its kept lines without a line feed after the last, unlike an
  // uncut one.
  body.pop_back();
  EXPECT_EQ(render_conversation(session),
            kHead + "### User\n\n" + body + "\n\n*...truncated...*\n\n");

  // Exactly 80 lines is still within the limit, so the content stays as it was, final line feed
  // included.
  session.messages[0].content = numbered_lines("l", 80);
  EXPECT_EQ(render_conversation(session), kHead + "### User\n\n" + numbered_lines("l", 80) + "\n\n");
}

// Cutting splits the content into lines and joins them with plain line feeds, so the carriage
// returns disappear.
TEST(RenderConversation, CrLfLinesLoseTheirEndsWhenCut) {
  std::string content;
  for (int i = 0; i < 81; ++i) content += "x\r\n";
  auto session = session_with({{"user", content, ""}});
  std::string body = conversation_repeat("x\n", 80);
  body.pop_back();
  EXPECT_EQ(render_conversation(session),
            kHead + "### User\n\n" + body + "\n\n*...truncated...*\n\n");
}

// A message of ten lines counts as 14. After 21 of them the total is 294, still within 300; the
// 22nd brings it to 308 and is written whole, and the 23rd gives way to the closing note.
TEST(RenderConversation, TwentyTwoMessagesOfTenLinesThenTheCut) {
  std::vector<CapturedMessage> messages;
  for (int i = 0; i < 23; ++i) messages.push_back({"assistant", numbered_lines("m", 10), ""});
  auto session = session_with(messages);
  std::string expected = kHead;
  // The head counts no assistant messages, so its 1 becomes 0; 11 is the length of the replaced
  // text.
  expected.replace(expected.find("messages: 1"), 11, "messages: 0");
  for (int i = 0; i < 22; ++i) expected += "### Assistant\n\n" + numbered_lines("m", 10) + "\n\n";
  expected += "*...conversation truncated for brevity...*\n";
  EXPECT_EQ(render_conversation(session), expected);
}

// A long message counts by what is kept of it, not by its thousand lines, which alone would
// exhaust the limit.
TEST(RenderConversation, ThousandLineMessageCountsAs86) {
  std::vector<CapturedMessage> messages = {{"user", numbered_lines("x", 1000), ""}};
  // 86 + 21 * 14 = 380 passes 300 with the 16th short message (86 + 16 * 14 = 310).
  for (int i = 0; i < 20; ++i) messages.push_back({"assistant", numbered_lines("a", 10), ""});
  std::string rendered = render_conversation(session_with(messages));
  std::string cut = numbered_lines("x", 80);
  cut.pop_back();
  std::string expected = kHead + "### User\n\n" + cut + "\n\n*...truncated...*\n\n";
  // After 15 short messages the total is 86 + 15 * 14 = 296, so a 16th is still written; the last
  // four are dropped.
  for (int i = 0; i < 16; ++i) expected += "### Assistant\n\n" + numbered_lines("a", 10) + "\n\n";
  expected += "*...conversation truncated for brevity...*\n";
  EXPECT_EQ(rendered, expected);
}

// The parser depends on the exact layout that render_conversation writes. `blocks` begins after
// the title heading and its blank line, and keeps every byte from there on.
TEST(ConversationHead, ReadsBackWhatWasRendered) {
  auto session = session_with({{"user", "hello", "10:00:00"}, {"assistant", "hi", ""}});
  std::string text = render_conversation(session);
  auto head = parse_conversation_head(text);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->title, "T");
  EXPECT_EQ(head->date, "2025-03-14T10:00:00+08:00");
  EXPECT_EQ(head->project, "/p");
  EXPECT_EQ(head->user_messages, 1u);
  EXPECT_EQ(head->blocks, "### User (10:00:00)\n\nhello\n\n### Assistant\n\nhi\n\n");

  // Each text breaks one part of that layout: no front matter, a count that is no number, and no
  // title heading after the front matter.
  EXPECT_FALSE(parse_conversation_head("no front matter"));
  EXPECT_FALSE(parse_conversation_head("---\ntitle: x\ndate: d\nmessages: many\n---\n\n# x\n\n"));
  EXPECT_FALSE(parse_conversation_head("---\ntitle: x\ndate: d\nmessages: 1\n---\nbody"));
}

}  // namespace
}  // namespace penlore
