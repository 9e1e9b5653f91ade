// The capture run over a fixture home with Claude Code and Codex history
// files and transcripts, under TZ=Asia/Shanghai.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "capture/capture_run.h"
#include "capture/strict_json.h"
#include "files_below.h"
#include "flock_probe.h"
#include "temp_home.h"

namespace penlore {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Appending leaves the earlier bytes in place, so offsets saved by a previous run still point at
// the same spot. The temporary stream is closed at the end of the statement, which puts the text
// in the file before the next run reads it.
void append_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// ts is in milliseconds since the epoch. The closing line break matters: a last line without one
// is taken as half written and left for a later run.
std::string claude_history_line(const std::string& id, uint64_t ts, const std::string& display,
                                const std::string& project = "/home/ana/app") {
  return StrictJson{{"display", display},
              {"pastedContents", StrictJson::object()},
              {"timestamp", ts},
              {"project", project},
              {"sessionId", id}}
             .dump() +
         "\n";
}

// The role serves as the line's type and as the message's role. The content is either plain text
// or an array of blocks, and ts is ISO text in UTC, unlike the number in the history. No session
// id is written, because the transcript's file name carries it.
std::string claude_line(const std::string& role, const StrictJson& content, const std::string& ts) {
  return StrictJson{{"type", role}, {"timestamp", ts}, {"message", {{"role", role}, {"content", content}}}}
             .dump() +
         "\n";
}

// Codex nests the message in the payload of an event_msg line; type is user_message or
// agent_message and tells who spoke.
std::string codex_line(const std::string& type, const std::string& message, const std::string& ts) {
  return StrictJson{{"timestamp", ts},
              {"type", "event_msg"},
              {"payload", {{"type", type}, {"message", message}}}}
             .dump() +
         "\n";
}

// 2026-01-05T10:00:00Z, 11:00 and 12:00 (18:00, 19:00, 20:00 in Shanghai).
constexpr uint64_t kTen = 1767607200000;
constexpr uint64_t kEleven = 1767610800000;
constexpr uint64_t kTwelve = 1767614400000;

// The folder and the 01-05 prefix come from the session's local start date, the rest from its
// title with spaces turned into hyphens. "Build fixes" is the custom title of the transcript; the
// other two sessions are named by their first prompt.
const std::string kClaudePath = "conversations/2026-01/01-05-Build-fixes.md";
const std::string kCodexPath = "conversations/2026-01/01-05-add-tests.md";
const std::string kPromptsPath = "conversations/2026-01/01-05-explain-the-code.md";

// "messages: 1" counts the user's messages only, although two sections follow. The meta line and
// the command line of the transcript leave no trace, and the assistant's 10:00:05.123Z shows as
// 18:00:05, without its fraction.
const std::string kClaudeText =
    "---\n"
    "title: Build fixes\n"
    "date: 2026-01-05T18:00:00+08:00\n"
    "session_id: s-claude\n"
    "project: /home/ana/app\n"
    "source: claude-code-capture\n"
    "messages: 1\n"
    "---\n"
    "\n"
    "# Build fixes\n"
    "\n"
    "### User (18:00:00)\n"
    "\n"
    "fix the build\n"
    "\n"
    "### Assistant (18:00:05)\n"
    "\n"
    "Done.\n"
    "\n";

// The id carries a "codex:" prefix and the project is the fixed word Codex. The date is the
// session's start at 11:00:00Z, while the first heading has the message's own time, one second
// later.
const std::string kCodexText =
    "---\n"
    "title: add tests\n"
    "date: 2026-01-05T19:00:00+08:00\n"
    "session_id: codex:cx1\n"
    "project: Codex\n"
    "source: codex-capture\n"
    "messages: 1\n"
    "---\n"
    "\n"
    "# add tests\n"
    "\n"
    "### User (19:00:01)\n"
    "\n"
    "add tests\n"
    "\n"
    "### Assistant (19:00:09)\n"
    "\n"
    "Added two tests.\n"
    "\n";

// Built from the history alone, as this session has no transcript: both prompts are there, no
// answers, and the headings have no time.
const std::string kPromptsText =
    "---\n"
    "title: explain the code\n"
    "date: 2026-01-05T20:00:00+08:00\n"
    "session_id: s-prompts\n"
    "project: /home/ana/other\n"
    "source: claude-code-capture\n"
    "messages: 2\n"
    "---\n"
    "\n"
    "# explain the code\n"
    "\n"
    "### User\n"
    "\n"
    "explain the code\n"
    "\n"
    "### User\n"
    "\n"
    "thanks\n"
    "\n";

// GoogleTest builds a new fixture object for each test, so each one starts with its own TempHome.
// A test writes history and transcript files through the path helpers, runs capture(), and then
// compares the counts, the conversation files and the saved state. Running capture() again in the
// same test is how the incremental behaviour is exercised.
class CaptureRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected paths, dates and headings are all in Shanghai time, eight hours ahead of UTC
    // with no summer time, so the zone has to be set before a run converts any timestamp.
    setenv("TZ", "Asia/Shanghai", 1);
    std::filesystem::create_directories(data_dir());
  }

  std::filesystem::path data_dir() const { return home_.data_dir(); }
  std::filesystem::path claude_history() const { return home_.path() / ".claude/history.jsonl"; }
  std::filesystem::path codex_history() const { return home_.path() / ".codex/history.jsonl"; }
  // The folder is the project's path with its slashes turned into hyphens, /home/ana/app giving
  // -home-ana-app, and the file is named after the session id. Both must agree with the history
  // line for the transcript to be found.
  std::filesystem::path claude_transcript() const {
    return home_.path() / ".claude/projects/-home-ana-app/s-claude.jsonl";
  }
  // The session id cx1 closes the file name, after the start time.
  std::filesystem::path codex_transcript() const {
    return home_.path() / ".codex/sessions/2026/01/05/rollout-2026-01-05T19-00-00-cx1.jsonl";
  }
  std::filesystem::path state_file() const { return data_dir() / ".metadata/capture_state.json"; }
  std::string conversation(const std::string& rel) const { return read_file(data_dir() / rel); }

  // Three sessions: a Claude Code one with a transcript (custom title, a meta
  // line and a command line), a Codex one, and a Claude Code one whose
  // transcript does not exist.
  void write_fixture() {
    // Two of the three lines belong to s-prompts, so they make one session with two prompts, not
    // two sessions.
    write_file(claude_history(),
               claude_history_line("s-claude", kTen, "fix the build") +
                   claude_history_line("s-prompts", kTwelve, "explain the code", "/home/ana/other") +
                   claude_history_line("s-prompts", kTwelve + 1000, "thanks", "/home/ana/other"));
    // Five lines, of which two become messages; the first-run test relies on that five. The user's
    // content is plain text and the assistant's an array of blocks, so both shapes are read.
    write_file(claude_transcript(),
               claude_line("user", "fix the build", "2026-01-05T10:00:00Z") +
                   R"({"type":"user","isMeta":true,"message":{"role":"user","content":"<local-command-caveat>Caveat</local-command-caveat> meta"}})" "\n"
                   R"({"type":"user","message":{"role":"user","content":"<command-name>/model</command-name>"}})" "\n" +
                   claude_line("assistant", StrictJson::array({{{"type", "text"}, {"text", "Done."}}}),
                               "2026-01-05T10:00:05.123Z") +
                   R"({"type":"custom-title","customTitle":"Build fixes","sessionId":"s-claude"})" "\n");
    // Codex counts in seconds: 1767610800 is 11:00 UTC, where Claude Code's history would have
    // 1767610800000.
    write_file(codex_history(), R"({"session_id":"cx1","ts":1767610800,"text":"add tests"})" "\n");
    // Only the two event_msg lines are messages. The response_item with the assistant role must
    // not add a second answer.
    write_file(codex_transcript(),
               R"({"timestamp":"2026-01-05T11:00:00.000Z","type":"session_meta","payload":{"id":"cx1"}})" "\n" +
                   codex_line("user_message", "add tests", "2026-01-05T11:00:01.000Z") +
                   codex_line("agent_message", "Added two tests.", "2026-01-05T11:00:09.000Z") +
                   R"({"timestamp":"2026-01-05T11:00:09.500Z","type":"response_item","payload":{"type":"message","role":"assistant"}})" "\n");
  }

  // A failed run is recorded as a test failure with its error text and gives a default result, so
  // the caller can go on. A test that expects an error has to call run_capture itself.
  CaptureResult capture(const std::optional<std::string>& filter = std::nullopt,
                        bool dry_run = false) {
    auto result = run_capture(data_dir(), filter, dry_run);
    EXPECT_TRUE(result) << result.error();
    return result ? *result : CaptureResult{};
  }

  size_t conversation_count() const {
    return testing::files_below(data_dir() / "conversations").size();
  }

  TempHome home_;
};

// skipped counts the sessions that the filter leaves out. One dropped because of its id appears in
// none of the three numbers.
void expect_counts(const CaptureResult& result, uint64_t new_sessions, uint64_t updated,
                   uint64_t skipped) {
  EXPECT_EQ(result.new_sessions, new_sessions);
  EXPECT_EQ(result.updated_sessions, updated);
  EXPECT_EQ(result.skipped, skipped);
}

TEST_F(CaptureRun, FirstRunWritesOneConversationPerSession) {
  write_fixture();
  expect_counts(capture(), 3, 0, 0);
  EXPECT_EQ(conversation(kClaudePath), kClaudeText);
  EXPECT_EQ(conversation(kCodexPath), kCodexText);
  EXPECT_EQ(conversation(kPromptsPath), kPromptsText);
  EXPECT_EQ(conversation_count(), 3u);

  std::string state = read_file(state_file());
  EXPECT_FALSE(state.ends_with("\n"));
  auto members = parse_json_members(
      state, {"history_byte_offset", "codex_history_byte_offset", "captured_sessions"});
  ASSERT_TRUE(members);
  // Offsets equal to the file sizes mean that both histories were read to their end, so the next
  // run starts behind the last line.
  EXPECT_EQ(json_u64(*(*members)[0]), std::filesystem::file_size(claude_history()));
  EXPECT_EQ(json_u64(*(*members)[1]), std::filesystem::file_size(codex_history()));
  const StrictJson& sessions = *(*members)[2];
  ASSERT_EQ(sessions.size(), 3u);
  // last_line_count is 5 because it counts every line of the transcript, not just the two
  // messages. last_capture_ts is the history line's timestamp, kTen, and not the time of the run.
  EXPECT_EQ(sessions["s-claude"],
            StrictJson::parse(R"({"last_line_count": 5, "output_path": ")" + kClaudePath +
                        R"(", "last_capture_ts": 1767607200000, "last_byte_offset": )" +
                        std::to_string(std::filesystem::file_size(claude_transcript())) + "}"));
  // Zero lines, as there is no transcript to count.
  EXPECT_EQ(sessions["s-prompts"]["last_line_count"], 0);
  EXPECT_EQ(sessions["codex:cx1"]["output_path"], kCodexPath);
  // Declared key order, at the top and inside each session.
  EXPECT_LT(state.find("\"history_byte_offset\""), state.find("\"codex_history_byte_offset\""));
  EXPECT_LT(state.find("\"codex_history_byte_offset\""), state.find("\"captured_sessions\""));
  // Searching from the entry's own position finds the keys of s-claude and not those of a session
  // listed before it.
  size_t entry = state.find("\"s-claude\"");
  EXPECT_LT(state.find("\"last_line_count\"", entry), state.find("\"output_path\"", entry));
  EXPECT_LT(state.find("\"output_path\"", entry), state.find("\"last_capture_ts\"", entry));
}

// The token is masked where it would spread, in the title and the file name, but the message keeps
// it. In the file name the asterisks of the mask become underscores, so ***GITHUB_TOKEN*** turns
// into ___GITHUB_TOKEN___.
TEST_F(CaptureRun, TokenInAPromptStaysOutOfTheFileNameAndTitle) {
  const std::string token = "ghp_" + std::string(36, 'Q');
  write_file(claude_history(),
             claude_history_line("s-token", kTen, "push with " + token + " ok", "/home/ana/none"));
  expect_counts(capture(), 1, 0, 0);
  const auto files = testing::files_below(data_dir() / "conversations");
  // Fatal, because the next line dereferences the first element.
  ASSERT_EQ(files.size(), 1u);
  const std::filesystem::path file = data_dir() / "conversations" / *files.begin();
  EXPECT_EQ(file.filename().string(), "01-05-push-with-___GITHUB_TOKEN___-ok.md");
  const std::string text = read_file(file);
  EXPECT_NE(text.find("title: push with ***GITHUB_TOKEN*** ok\n"), std::string::npos) << text;
  EXPECT_NE(text.find("# push with ***GITHUB_TOKEN*** ok\n"), std::string::npos) << text;
  // The message is the user's own words.
  EXPECT_NE(text.find("push with " + token + " ok"), std::string::npos) << text;
}

TEST_F(CaptureRun, NothingNewWritesNothingAndNewLinesAreAdded) {
  write_fixture();
  capture();
  std::string state = read_file(state_file());
  // Comparing the text alone would miss a file rewritten with the same content; the write time
  // shows that it was not touched.
  auto written_at = std::filesystem::last_write_time(data_dir() / kClaudePath);

  expect_counts(capture(), 0, 0, 0);
  EXPECT_EQ(std::filesystem::last_write_time(data_dir() / kClaudePath), written_at);
  EXPECT_EQ(read_file(state_file()), state);

  append_file(claude_transcript(),
              claude_line("user", "and the docs", "2026-01-05T10:10:00Z") +
                  claude_line("assistant", "Docs updated.", "2026-01-05T10:10:30Z"));
  // 600000 ms is ten minutes, so this prompt falls at 18:10 local time like the new transcript
  // line.
  append_file(claude_history(), claude_history_line("s-claude", kTen + 600000, "and the docs"));
  expect_counts(capture(), 0, 1, 0);
  std::string expected = kClaudeText;
  // 11 is the length of "messages: 1". One new user message raises the count to 2, and the
  // assistant's answer does not add to it; the rest of the old text must stay as it was.
  expected.replace(expected.find("messages: 1"), 11, "messages: 2");
  expected +=
      "### User (18:10:00)\n\nand the docs\n\n"
      "### Assistant (18:10:30)\n\nDocs updated.\n\n";
  EXPECT_EQ(conversation(kClaudePath), expected);
  EXPECT_EQ(conversation(kCodexPath), kCodexText);
  EXPECT_EQ(conversation_count(), 3u);
}

// Without the state the histories are read from the start again. The sessions must then be
// recognised by the files they already have, which makes them updated and not new, and their
// messages must not be appended a second time.
TEST_F(CaptureRun, LostStateFindsFilesBySessionIdLine) {
  write_fixture();
  capture();
  std::filesystem::remove(state_file());
  expect_counts(capture(), 0, 3, 0);
  EXPECT_EQ(conversation_count(), 3u);
  EXPECT_EQ(conversation(kClaudePath), kClaudeText);
  EXPECT_EQ(conversation(kCodexPath), kCodexText);
  EXPECT_EQ(conversation(kPromptsPath), kPromptsText);
}

// Two decoys: one has the exact id line only below its front matter, the other an id that merely
// begins with s-claude. Had either been taken for the session, it would count as updated and no
// file would appear at kClaudePath.
TEST_F(CaptureRun, SessionIdInAnotherConversationsBodyDoesNotCount) {
  write_file(data_dir() / "conversations/2025-01/01-01-quote.md",
             "---\ntitle: quote\nsession_id: other\n---\n\nsession_id: s-claude\n");
  write_file(data_dir() / "conversations/2025-01/01-02-prefix.md",
             "---\ntitle: prefix\nsession_id: s-claude-longer\n---\n");
  write_fixture();
  expect_counts(capture(), 3, 0, 0);
  EXPECT_EQ(conversation(kClaudePath), kClaudeText);
}

TEST_F(CaptureRun, HalfWrittenLastLineIsCapturedOnceComplete) {
  write_fixture();
  std::string reply = claude_line("assistant", "Second reply.", "2026-01-05T10:20:00Z");
  // The first 30 characters, without a line break. The saved offset has to stay before this
  // fragment, or the next run would see only the second half, which is not valid JSON.
  append_file(claude_transcript(), reply.substr(0, 30));
  std::string history_line = claude_history_line("s-claude", kTen + 1200000, "more");
  append_file(claude_history(), history_line.substr(0, 25));
  expect_counts(capture(), 3, 0, 0);
  EXPECT_EQ(conversation(kClaudePath), kClaudeText);

  append_file(claude_transcript(), reply.substr(30));
  append_file(claude_history(), history_line.substr(25));
  expect_counts(capture(), 0, 1, 0);
  // The new section follows "Done." directly, so the fragment left nothing behind in the first run
  // and the completed line was added once. 1200000 ms after ten is 18:20 local time.
  EXPECT_TRUE(conversation(kClaudePath).ends_with("Done.\n\n### Assistant (18:20:00)\n\nSecond reply.\n\n"));
}

TEST_F(CaptureRun, DryRunPrintsAndChangesNothing) {
  write_fixture();
  ::testing::internal::CaptureStdout();
  CaptureResult result = capture(std::nullopt, true);
  std::string out = ::testing::internal::GetCapturedStdout();
  expect_counts(result, 3, 0, 0);
  // "(2 messages)" covers both sides of the conversation, unlike the count in the front matter,
  // which is 1 for the first two of these sessions.
  for (const std::string& line :
       {"  [dry-run] s-claude \u2192 " + kClaudePath + " (2 messages)\n",
        "  [dry-run] codex:cx1 \u2192 " + kCodexPath + " (2 messages)\n",
        "  [dry-run] s-prompts \u2192 " + kPromptsPath + " (2 messages)\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
  // Three line breaks in all: nothing is printed besides the three expected lines, whose order is
  // left open.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "conversations"));
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(CaptureRun, FilterSkipsOtherProjectsButSavesOffsets) {
  write_fixture();
  expect_counts(capture(std::string("nothing-matches")), 0, 0, 3);
  EXPECT_EQ(conversation_count(), 0u);
  EXPECT_EQ(load_capture_state(state_file()).history_byte_offset,
            std::filesystem::file_size(claude_history()));

  // The first run moved the offsets past these lines although it captured none of them. Unless the
  // state is removed, the second filter would have no sessions to look at.
  std::filesystem::remove(state_file());
  // The filter matches part of the project's path: "ana/app" is found in /home/ana/app, but
  // neither in /home/ana/other nor in the Codex session's project.
  expect_counts(capture(std::string("ana/app")), 1, 0, 2);
  EXPECT_EQ(conversation(kClaudePath), kClaudeText);
}

TEST_F(CaptureRun, SessionStartingLateOnMarch31LandsInApril) {
  // 2025-03-31T23:30:00+00:00.
  write_file(claude_history(), claude_history_line("late", 1743463800000, "late night"));
  expect_counts(capture(), 1, 0, 0);
  // 23:30 UTC plus eight hours is 07:30 on April 1, so the folder, the file name and the date all
  // have to come from local time; in UTC the file would be 2025-03/03-31.
  std::string text = conversation("conversations/2025-04/04-01-late-night.md");
  EXPECT_NE(text.find("date: 2025-04-01T07:30:00+08:00\n"), std::string::npos) << text;
}

// From a project's folder "../x" leads to projects/x.jsonl, which really exists here, so following
// the id would produce a conversation and fail the test. The offset still moves on, and the line
// is not read again.
TEST_F(CaptureRun, SessionIdLeadingOutOfTheFolderIsSkipped) {
  write_file(home_.path() / ".claude/projects/x.jsonl",
             claude_line("user", "secret from elsewhere", "2026-01-05T10:00:00Z"));
  write_file(claude_history(), claude_history_line("../x", kTen, "crafted"));
  expect_counts(capture(), 0, 0, 0);
  EXPECT_EQ(conversation_count(), 0u);
  EXPECT_EQ(load_capture_state(state_file()).history_byte_offset,
            std::filesystem::file_size(claude_history()));
}

// Same start and same title lead to the same path, so one of the two gets its session id as a
// suffix. Which one is not fixed, hence three accepted names for two files.
TEST_F(CaptureRun, SessionsWithTheSamePathKeepTheirOwnFiles) {
  write_file(claude_history(), claude_history_line("one", kTen, "same title") +
                                   claude_history_line("two", kTen, "same title"));
  expect_counts(capture(), 2, 0, 0);
  CaptureState state = load_capture_state(state_file());
  std::string one = state.captured_sessions["one"].output_path;
  std::string two = state.captured_sessions["two"].output_path;
  EXPECT_NE(one, two);
  for (const std::string& path : {one, two}) {
    EXPECT_TRUE(path == "conversations/2026-01/01-05-same-title.md" ||
                path == "conversations/2026-01/01-05-same-title-one.md" ||
                path == "conversations/2026-01/01-05-same-title-two.md")
        << path;
  }
  EXPECT_NE(conversation(one).find("session_id: one\n"), std::string::npos);
  EXPECT_NE(conversation(two).find("session_id: two\n"), std::string::npos);
}

// Sessions are converted several at a time and written in order: many
// sessions with one title each get a file of their own with their own text.
TEST_F(CaptureRun, ManySessionsWithOneTitleEachKeepTheirOwnFile) {
  // The timestamps differ by at most 39 ms, so all 40 sessions share one date and, with one title,
  // compete for one file name.
  constexpr int kSessions = 40;
  std::string history;
  for (int i = 0; i < kSessions; ++i) {
    history += claude_history_line("s" + std::to_string(i), kTen + i, "same title");
  }
  write_file(claude_history(), history);
  expect_counts(capture(), kSessions, 0, 0);
  CaptureState state = load_capture_state(state_file());
  std::set<std::string> paths;
  for (int i = 0; i < kSessions; ++i) {
    const std::string id = "s" + std::to_string(i);
    const std::string& path = state.captured_sessions[id].output_path;
    paths.insert(path);
    EXPECT_NE(conversation(path).find("session_id: " + id + "\n"), std::string::npos) << path;
  }
  // The set drops duplicates, so 40 paths mean that no two sessions share a file.
  EXPECT_EQ(paths.size(), static_cast<size_t>(kSessions));
  EXPECT_EQ(conversation_count(), static_cast<size_t>(kSessions));
  expect_counts(capture(), 0, 0, 0);
}

// The history's prompt "x" does not name the session: with a transcript the title comes from
// there, and until it holds a user message the title is "Untitled session". Later titles rewrite
// the front matter and the heading, but the path stays as first chosen.
TEST_F(CaptureRun, UpdateTitlesFollowTheWholeConversation) {
  write_file(claude_history(), claude_history_line("s-claude", kTen, "x"));
  write_file(claude_transcript(), claude_line("assistant", "hello first", "2026-01-05T10:00:00Z"));
  capture();
  const std::string path = "conversations/2026-01/01-05-Untitled-session.md";
  EXPECT_NE(conversation(path).find("title: Untitled session\n"), std::string::npos);

  // The first user message arrives: it names the conversation, whose file stays put.
  append_file(claude_transcript(), claude_line("user", "now a question", "2026-01-05T10:01:00Z"));
  append_file(claude_history(), claude_history_line("s-claude", kTen + 60000, "y"));
  expect_counts(capture(), 0, 1, 0);
  std::string text = conversation(path);
  EXPECT_TRUE(text.starts_with("---\ntitle: now a question\n")) << text;
  EXPECT_NE(text.find("\n# now a question\n\n### Assistant (18:00:00)\n\nhello first\n\n"
                      "### User (18:01:00)\n\nnow a question\n\n"),
            std::string::npos)
      << text;

  // A custom title, then its withdrawal, with new messages each time.
  append_file(claude_transcript(),
              R"({"type":"custom-title","customTitle":"Named"})" "\n" +
                  claude_line("assistant", "answer", "2026-01-05T10:02:00Z"));
  append_file(claude_history(), claude_history_line("s-claude", kTen + 120000, "z"));
  capture();
  EXPECT_TRUE(conversation(path).starts_with("---\ntitle: Named\n"));
  append_file(claude_transcript(), R"({"type":"custom-title","customTitle":""})" "\n" +
                                       claude_line("assistant", "more", "2026-01-05T10:03:00Z"));
  append_file(claude_history(), claude_history_line("s-claude", kTen + 180000, "w"));
  capture();
  text = conversation(path);
  // An empty customTitle takes the name back, and the title returns to the first user message.
  // That message was captured two runs earlier, so the new lines alone are not enough to work out
  // the title.
  EXPECT_TRUE(text.starts_with("---\ntitle: now a question\n")) << text;
  // Still one user message; the assistant's three answers are not counted.
  EXPECT_NE(text.find("messages: 1\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("### Assistant (18:03:00)\n\nmore\n\n")) << text;
}

// The saved state says that the old lines were already captured, so adding just the new one would
// lose them. With the file gone, the whole transcript has to be converted again, which gives two
// user messages.
TEST_F(CaptureRun, MissingConversationFileIsWrittenAgainWhole) {
  write_fixture();
  capture();
  std::filesystem::remove(data_dir() / kClaudePath);
  append_file(claude_transcript(), claude_line("user", "again", "2026-01-05T10:30:00Z"));
  append_file(claude_history(), claude_history_line("s-claude", kTen + 1800000, "again"));
  expect_counts(capture(), 0, 1, 0);
  std::string text = conversation(kClaudePath);
  EXPECT_NE(text.find("fix the build"), std::string::npos);
  EXPECT_TRUE(text.ends_with("### User (18:30:00)\n\nagain\n\n")) << text;
  EXPECT_NE(text.find("messages: 2\n"), std::string::npos);
}

TEST_F(CaptureRun, TranscriptErrorSavesNothing) {
  write_fixture();
  // The byte 0xFF cannot occur in UTF-8, so reading the transcript fails. As no state is saved,
  // the next run begins at the same place and misses nothing.
  append_file(claude_transcript(), "\xff\n");
  auto result = run_capture(data_dir(), std::nullopt, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "stream did not contain valid UTF-8");
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

TEST_F(CaptureRun, RunsOverOneDataDirectoryAreSerialised) {
  auto lock_file = data_dir() / ".metadata/capture.lock";
  std::filesystem::create_directories(lock_file.parent_path());
  // flock locks belong to an open file description, so this one also blocks a run in the same
  // process that opens the file for itself.
  int held = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  CaptureResult result;
  std::thread run([&] { result = capture(); });
  // Goes on only when the run is seen waiting for the lock; otherwise the fixture could be written
  // before the run had reached it, and the test would prove nothing.
  ASSERT_TRUE(testing::someone_waits_for(lock_file));
  // Written while the run waits: it reads the history only once it runs.
  write_fixture();
  ::flock(held, LOCK_UN);
  ::close(held);
  // The thread writes result without any lock, so it may be read only after the join.
  run.join();
  expect_counts(result, 3, 0, 0);
}

TEST_F(CaptureRun, FindSessionFile) {
  // Before the first capture there is no conversations folder, and the search finds nothing rather
  // than failing.
  EXPECT_FALSE(find_session_file(data_dir(), "s-claude"));
  write_fixture();
  capture();
  EXPECT_EQ(find_session_file(data_dir(), "s-claude"), kClaudePath);
  EXPECT_EQ(find_session_file(data_dir(), "codex:cx1"), kCodexPath);
  // The id has to match as a whole; the beginning of s-claude is not enough.
  EXPECT_FALSE(find_session_file(data_dir(), "s-clau"));
}

}  // namespace
}  // namespace penlore
