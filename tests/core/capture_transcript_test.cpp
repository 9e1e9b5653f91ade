// Session transcripts: finding them, reading them from where the last
// capture stopped, titles and dates.
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/transcript.h"
#include "temp_home.h"

namespace penlore {
namespace {

using testing::TempHome;
using testing::write_file;

// Checks how a history session turns into a converted conversation: its transcript is located,
// read from where the last capture stopped, filtered into messages and given a title and a date.
// Tests adjust session_, captured_ and the files on disk, then call convert(), often several times
// in a row to imitate later captures. Without a usable transcript, the prompts kept in the session
// take its place. Claude Code transcripts come first, then Codex ones, which have to be searched
// for in day folders.
class Transcript : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message times and session dates are given in local time, so the expected values below depend
    // on this zone, eight hours ahead of UTC.
    setenv("TZ", "Asia/Shanghai", 1);
    session_.session_id = "abc";
    session_.project = "/home/ana/app";
    session_.first_ts = 1780843560000;  // 2026-06-07T14:46:00Z
  }
  // The folder name is the project path with each slash turned into a hyphen, including the
  // leading one.
  std::filesystem::path claude_file() const {
    return home_.path() / ".claude/projects/-home-ana-app/abc.jsonl";
  }
  Result<ConvertedSession> convert() { return convert_session(session_, captured_); }

  TempHome home_;
  SessionAggregate session_;
  // Empty means the session was not captured before, so its transcript is read from the first
  // line.
  std::unordered_map<std::string, SessionState> captured_;
};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string user(const std::string& text, const std::string& ts = "2026-01-05T10:00:00Z") {
  return StrictJson{{"type", "user"},
              {"timestamp", ts},
              {"message", {{"role", "user"}, {"content", text}}}}
             .dump() +
         "\n";
}

// Content may be a plain string or an array of typed parts. The record has no timestamp, so its
// message gets an empty time.
std::string assistant(const StrictJson& content) {
  return StrictJson{{"type", "assistant"}, {"message", {{"role", "assistant"}, {"content", content}}}}
             .dump() +
         "\n";
}

std::string custom_title(const StrictJson& title) {
  StrictJson line{{"type", "custom-title"}};
  // A null title leaves the key out altogether, which the title tests treat differently from an
  // empty string.
  if (!title.is_null()) line["customTitle"] = title;
  return line.dump() + "\n";
}

TEST_F(Transcript, ClaudeCodeTranscriptBecomesMessages) {
  // Thirteen lines, four of which become messages. The command filter looks at the very start of
  // the text, so one leading space is enough to keep " <command-name>kept". A numeric timestamp
  // drops its record, while an unreadable timestamp string only leaves the time empty.
  write_file(claude_file(),
             user("fix the build") +
                 assistant(StrictJson::array({{{"type", "text"}, {"text", "a"}},
                                        {{"type", "tool_use"}, {"text", "hidden"}},
                                        {{"type", "input_text"}, {"text", "b"}}})) +
                 assistant(StrictJson::array({{{"type", "tool_use"}, {"id", "x"}}})) +
                 user("<command-name>/clear</command-name>") + user(" <command-name>kept") +
                 R"({"type":"user","isMeta":true,"message":{"role":"user","content":"meta"}})" "\n"
                 R"({"type":"system","message":{"role":"user","content":"sys"}})" "\n"
                 R"({"type":"user","message":{"role":"system","content":"role system"}})" "\n"
                 R"({"type":"user","message":{"content":"no role"}})" "\n"
                 R"({"type":"user","message":{"role":"user","content":"  \n "}})" "\n"
                 R"({"type":"user","timestamp":7,"message":{"role":"user","content":"bad ts type"}})" "\n"
                 R"({"type":"user","type":"user","message":{"role":"user","content":"dup"}})" "\n"
                 R"({"type":"user","timestamp":"garbage","message":{"role":"user","content":"no time"}})" "\n");
  auto converted = convert();
  ASSERT_TRUE(converted) << converted.error();
  ASSERT_EQ(converted->messages.size(), 4u);
  EXPECT_EQ(converted->messages[0].content, "fix the build");
  EXPECT_EQ(converted->messages[0].time, "18:00:00");
  EXPECT_EQ(converted->messages[1].role, "assistant");
  // Text parts are joined with a line break. The tool_use part is left out although it has a text
  // field of its own.
  EXPECT_EQ(converted->messages[1].content, "a\nb");
  EXPECT_EQ(converted->messages[1].time, "");
  EXPECT_EQ(converted->messages[2].content, " <command-name>kept");
  EXPECT_EQ(converted->messages[3].content, "no time");
  EXPECT_EQ(converted->messages[3].time, "");
  // Skipped lines count as well, because this number is the position from which a later capture
  // resumes.
  EXPECT_EQ(converted->line_count, 13u);
  EXPECT_EQ(converted->title, "fix the build");
  // The date comes from the session's first_ts, 14:46 UTC plus eight hours, not from the January
  // timestamps in the transcript.
  EXPECT_EQ(converted->date, "2026-06-07T22:46:00+08:00");
  EXPECT_EQ(converted->project, "/home/ana/app");
  EXPECT_TRUE(converted->from_transcript);
}

TEST_F(Transcript, ResumesAtTheSavedLineCountButReadsTitlesEverywhere) {
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += i == 2 ? custom_title("Named") : user("m" + std::to_string(i));
  write_file(claude_file(), lines);
  captured_["abc"] = SessionState{5, "conversations/x.md", 0, 0};
  auto converted = convert();
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->messages.size(), 3u);
  EXPECT_EQ(converted->messages[0].content, "m5");
  EXPECT_EQ(converted->line_count, 8u);
  EXPECT_EQ(converted->title, "Named");
  EXPECT_EQ(converted->byte_offset, lines.size());
}

TEST_F(Transcript, ResumesAtTheSavedByteOffset) {
  std::string old_lines = user("one") + user("two");
  write_file(claude_file(), old_lines + user("three"));
  // The offset is the exact end of the second line, matching the saved count of 2, so reading can
  // start directly at "three".
  captured_["abc"] = SessionState{2, "conversations/x.md", 0, old_lines.size()};
  auto converted = convert();
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->messages.size(), 1u);
  EXPECT_EQ(converted->messages[0].content, "three");
  // Counted from zero: two lines lie before the first new one.
  EXPECT_EQ(converted->start_line, 2u);
  EXPECT_EQ(converted->line_count, 3u);

  // An offset that no longer ends a line (transcript replaced): count lines.
  write_file(claude_file(), user("uno") + user("dos-dos-dos") + user("tres"));
  // Byte 5 falls inside the first record. Starting there would yield a broken line, so the saved
  // count of 2 is used instead and leaves only "tres".
  captured_["abc"].last_byte_offset = 5;
  converted = convert();
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->messages.size(), 1u);
  EXPECT_EQ(converted->messages[0].content, "tres");

  // Shortened below the saved count: nothing, and the smaller count.
  write_file(claude_file(), user("only"));
  // The offset now lies beyond the end of the file, and the single line is fewer than the two
  // already captured.
  captured_["abc"].last_byte_offset = old_lines.size();
  converted = convert();
  ASSERT_TRUE(converted);
  EXPECT_TRUE(converted->messages.empty());
  // Reporting the smaller count lets lines added later be picked up from the new end.
  EXPECT_EQ(converted->line_count, 1u);
}

TEST_F(Transcript, CustomTitles) {
  struct Case {
    std::string lines;
    std::string title;
  };
  // The last custom title wins, an empty one cancels earlier ones, and one without a title is
  // ignored. Otherwise the first line of the first user message is used, up to 40 characters
  // rather than bytes: 50 three-byte characters are cut to 40. In the GitLab case, cutting first
  // would leave 13 characters of the token. Masking first gives 20 + 1 + 18 = 39 characters, and
  // the space that would be the 40th is trimmed.
  const Case cases[] = {
      {custom_title("First") + custom_title("Second") + user("hi"), "Second"},
      {custom_title("First") + custom_title("") + user("hi"), "hi"},
      {custom_title("First") + custom_title(nullptr) + user("hi"), "First"},
      {assistant("only assistant"), "Untitled session"},
      {user("\nstarts with a line break"), ""},
      {user(repeat("\xE4\xB8\xAD", 50)), repeat("\xE4\xB8\xAD", 40)},
      {user("  padded title\r\nsecond line"), "padded title"},
      // Secrets are masked before the title is cut: no part of a token
      // reaches a title or a file name.
      {custom_title("key sk-abcdefghijklmnopqrstuvwxyz") + user("hi"), "key ***API_KEY***"},
      {user(repeat("x", 20) + " glpat-" + repeat("k", 30) + " tail"),
       repeat("x", 20) + " ***GITLAB_TOKEN***"},
      {user("password: hunter2\nnext line"), "password: ***"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same transcript. captured_ stays empty, so each one is read from
    // the start.
    write_file(claude_file(), c.lines);
    auto converted = convert();
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->title, c.title) << c.lines;
  }
}

TEST_F(Transcript, BlankAndUnparsableLinesCountButGiveNothing) {
  // Five lines: one empty, one of spaces, one tab, one that is not JSON, and one object whose type
  // is not a string.
  write_file(claude_file(), "\n  \n\t\nnot json\n{\"type\": 1}\n");
  auto converted = convert();
  ASSERT_TRUE(converted);
  EXPECT_TRUE(converted->messages.empty());
  EXPECT_EQ(converted->line_count, 5u);
}

TEST_F(Transcript, UnfinishedLastLineIsNotCounted) {
  std::string done = user("done");
  // Fifteen bytes without a newline stand for a record that is still being written.
  write_file(claude_file(), done + user("half").substr(0, 15));
  auto converted = convert();
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->messages.size(), 1u);
  EXPECT_EQ(converted->line_count, 1u);
  // Ends where the finished line ends, so the partial one is read whole next time.
  EXPECT_EQ(converted->byte_offset, done.size());
}

TEST_F(Transcript, InvalidUtf8IsAnError) {
  // 0xc3 opens a two-byte character, but 0x28 is an ordinary parenthesis and cannot complete it.
  // The valid line before it does not save the conversion.
  write_file(claude_file(), user("ok") + "\xc3\x28\n");
  auto converted = convert();
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error(), "stream did not contain valid UTF-8");
}

TEST_F(Transcript, WithoutTranscriptThePromptsBecomeTheMessages) {
  // No transcript is written here, so the prompts are the only source. They carry no times of
  // their own, hence the empty time below.
  session_.prompts = {"fix the build", "thanks"};
  auto converted = convert();
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->messages.size(), 2u);
  EXPECT_EQ(converted->messages[1].role, "user");
  EXPECT_EQ(converted->messages[1].content, "thanks");
  EXPECT_EQ(converted->messages[1].time, "");
  EXPECT_EQ(converted->title, "fix the build");
  // Zero, because no transcript line was used; prompts do not count as transcript progress.
  EXPECT_EQ(converted->line_count, 0u);
  EXPECT_FALSE(converted->from_transcript);
}

TEST_F(Transcript, ProjectThatNamesNoFolderFallsBackToPrompts) {
  session_.project = "..";
  session_.prompts = {"p"};
  // Used as a folder name, ".." would lead from .claude/projects up to .claude, where this file
  // lies. Its text must not appear in the result.
  write_file(home_.path() / ".claude/abc.jsonl", user("outside"));
  auto converted = convert();
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->messages.size(), 1u);
  EXPECT_EQ(converted->messages[0].content, "p");
}

TEST_F(Transcript, DateOutsideTheCalendarIsNow) {
  // Timestamp 0 is a valid date, the epoch, shown as 08:00 in the fixture's zone.
  EXPECT_EQ(session_date(0), "1970-01-01T08:00:00+08:00");
  // This value is beyond any calendar date, so the current time is used. Only its length can be
  // checked: the format has 25 characters, as in the line above.
  EXPECT_EQ(session_date(UINT64_MAX).size(), 25u);
}

// The outer type is fixed; the type inside the payload decides whether the event becomes a message
// and for which role.
std::string codex_event(const std::string& type, const StrictJson& message) {
  return StrictJson{{"type", "event_msg"},
              {"timestamp", "2026-01-05T10:00:00Z"},
              {"payload", {{"type", type}, {"message", message}}}}
             .dump() +
         "\n";
}

TEST_F(Transcript, CodexSessionsAreFoundInDayFolders) {
  session_.session_id = "codex:abc";
  session_.project = "Codex";
  session_.is_codex = true;
  session_.prompts = {"prompt only"};
  // Files are looked up by the bare "abc", without the "codex:" prefix. Each decoy below carries
  // its own text, so a wrong match shows which file was taken.
  auto sessions = home_.path() / ".codex/sessions";
  // Not found: upper-case extension, or fewer than three folder levels.
  write_file(sessions / "2026/01/05/abc.JSONL", codex_event("user_message", "wrong ext"));
  write_file(sessions / "rollout-abc.jsonl", codex_event("user_message", "level 0"));
  write_file(sessions / "2026/rollout-abc.jsonl", codex_event("user_message", "level 1"));
  write_file(sessions / "2026/01/rollout-abc.jsonl", codex_event("user_message", "level 2"));
  auto converted = convert();
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->messages.size(), 1u);
  EXPECT_EQ(converted->messages[0].content, "prompt only");

  // Year, month and day make the three folder levels, and the id may follow other text in the file
  // name. Of the five records only the first two become messages; the others have an unknown event
  // type, blank text or a different outer type.
  write_file(sessions / "2026/01/05/rollout-x-abc.jsonl",
             codex_event("user_message", "hello") + codex_event("agent_message", "hi there") +
                 codex_event("other", "no") + codex_event("agent_message", "   ") +
                 R"({"type":"response_item","payload":{"type":"user_message","message":"no"}})" "\n");
  converted = convert();
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->messages.size(), 2u);
  EXPECT_EQ(converted->messages[0].role, "user");
  EXPECT_EQ(converted->messages[0].time, "18:00:00");
  EXPECT_EQ(converted->messages[1].role, "assistant");
  EXPECT_EQ(converted->messages[1].content, "hi there");
  EXPECT_EQ(converted->line_count, 5u);
  // The prefix is dropped only for the file search; the result keeps the full id.
  EXPECT_EQ(converted->session_id, "codex:abc");
  EXPECT_TRUE(converted->is_codex);
}

TEST(TranscriptPath, ClaudeCodeProjectNamesTheFolder) {
  SessionAggregate session;
  session.session_id = "abc";
  session.project = "/home/ana/app";
  // The home folder is passed in, so this check needs neither the fixture nor any file on disk.
  EXPECT_EQ(transcript_path("/h", session),
            std::filesystem::path("/h/.claude/projects/-home-ana-app/abc.jsonl"));
  // With nothing after the prefix the bare id is empty, and the home does not exist, so the search
  // finds nothing. The answer is then a path directly under sessions, with the empty id before the
  // extension.
  session.session_id = "codex:";
  session.is_codex = true;
  EXPECT_EQ(transcript_path("/nonexistent", session),
            std::filesystem::path("/nonexistent/.codex/sessions/.jsonl"));
}

}  // namespace
}  // namespace penlore
