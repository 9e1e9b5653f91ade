// Capture state file, strict record reading and history intake.
#include <gtest/gtest.h>

#include <limits>

#include "capture/capture_state.h"
#include "capture/history.h"
#include "capture/strict_json.h"
#include "temp_home.h"

namespace penlore {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Checks how capture reads its input and remembers its progress: strict JSON parsing, the saved
// state file and the grouping of history lines into sessions. The parser tests come first, because
// the state and history tests below expect the same strictness about repeated keys and trailing
// text. State tests compare the exact file text and then load it back. History tests pass one
// CaptureState through successive reads, so the offset left by one call decides where the next one
// starts.
TEST(StrictJson, KeepsNamedMembersAndRejectsWhatIsNotOneObject) {
  // Results are positional: slot 0 belongs to "a", slot 1 to "b", slot 2 to "missing". The
  // unrequested "skip" gets no slot, so reordering the name list changes what each index means.
  auto members = parse_json_members(R"({"a": 1, "skip": {"x": [1, 2]}, "b": {"c": "d"}})",
                                    {"a", "b", "missing"});
  ASSERT_TRUE(members);
  EXPECT_EQ((*members)[0], StrictJson(1));
  EXPECT_EQ((*members)[1], StrictJson::parse(R"({"c":"d"})"));
  // An absent member is an empty slot in a successful result, so callers must check each slot as
  // well as the whole.
  EXPECT_FALSE((*members)[2]);

  // Each text fails to be exactly one object or repeats a requested key: trailing text, a second
  // object, an array, a bare number, a duplicate "a", a cut-off value and empty input.
  for (const char* text : {R"({"a": 1} x)", R"({"a": 1}{})", R"([1])", "3", R"({"a": 1, "a": 2})",
                           R"({"a": )", ""}) {
    EXPECT_FALSE(parse_json_members(text, {"a"})) << text;
  }
  // Repeated keys of members not asked for, and inside kept members, are allowed.
  EXPECT_TRUE(parse_json_members(R"({"x": 1, "x": 2})", {"a"}));
  EXPECT_TRUE(parse_json_members(R"({"a": {"k": 1, "k": 2}})", {"a"}));
  // The same text passes on the line before. kReject extends the duplicate check into the values
  // of kept members, which the default leaves alone.
  EXPECT_FALSE(parse_json_members(R"({"a": {"k": 1, "k": 2}})", {"a"}, NestedDuplicates::kReject));
  // Whitespace around the object does not count as trailing text.
  EXPECT_TRUE(parse_json_members(" {\"a\": 1} \t", {"a"}));
}

TEST(StrictJson, UnsignedNumbers) {
  // This is 2^64 - 1, the largest value that fits. The next number up, ending in 616, is in the
  // rejected list below, so overflow must fail instead of wrapping to 0 or rounding.
  EXPECT_EQ(json_u64(StrictJson::parse("18446744073709551615")), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(json_u64(StrictJson::parse("0")), 0u);
  // The written form matters as well as the value: 1e3 equals 1000 but is refused, and so is a
  // quoted "5".
  for (const char* text : {"-1", "1.5", "1e3", "18446744073709551616", "\"5\"", "null", "true"}) {
    EXPECT_FALSE(json_u64(StrictJson::parse(text))) << text;
  }
}

TEST(CaptureStateFile, DefaultStateIsWrittenWithDeclaredLayout) {
  TempHome home;
  auto path = capture_state_path(home.data_dir());
  // Nothing has been saved yet, so the load falls back to the default state, and that state must
  // be writable as it is.
  ASSERT_TRUE(save_capture_state(load_capture_state(path), path));
  // The comparison covers key order, two-space indentation, an empty map written as {} and the
  // lack of a final newline.
  EXPECT_EQ(read_file(path),
            "{\n  \"history_byte_offset\": 0,\n  \"codex_history_byte_offset\": 0,\n"
            "  \"captured_sessions\": {}\n}");
}

TEST(CaptureStateFile, RoundTripsSessions) {
  TempHome home;
  auto path = capture_state_path(home.data_dir());
  CaptureState state;
  state.history_byte_offset = 10;
  state.codex_history_byte_offset = 20;
  // The initializer is positional: line count, output path, capture time, byte offset. Three of
  // the four are numbers, so swapping fields in the struct could still compile and only show up in
  // the text compared below.
  state.captured_sessions["s1"] = SessionState{3, "conversations/2025-03/03-14-x.md", 99, 512};
  ASSERT_TRUE(save_capture_state(state, path));
  EXPECT_EQ(read_file(path),
            "{\n  \"history_byte_offset\": 10,\n  \"codex_history_byte_offset\": 20,\n"
            "  \"captured_sessions\": {\n    \"s1\": {\n      \"last_line_count\": 3,\n"
            "      \"output_path\": \"conversations/2025-03/03-14-x.md\",\n"
            "      \"last_capture_ts\": 99,\n      \"last_byte_offset\": 512\n    }\n  }\n}");
  CaptureState loaded = load_capture_state(path);
  EXPECT_EQ(loaded.history_byte_offset, 10u);
  EXPECT_EQ(loaded.codex_history_byte_offset, 20u);
  // Asserted before the lookup because operator[] would insert an empty entry for a missing id,
  // hiding the real failure behind wrong field values.
  ASSERT_EQ(loaded.captured_sessions.count("s1"), 1u);
  const SessionState& s = loaded.captured_sessions["s1"];
  EXPECT_EQ(s.last_line_count, 3u);
  EXPECT_EQ(s.output_path, "conversations/2025-03/03-14-x.md");
  EXPECT_EQ(s.last_capture_ts, 99u);
  EXPECT_EQ(s.last_byte_offset, 512u);
}

TEST(CaptureStateFile, LoadingTable) {
  struct Case {
    const char* text;
    uint64_t history;
    uint64_t codex;
    size_t sessions;
  };
  // Loading is all or nothing. In the case without output_path the offset 7 is valid by itself,
  // yet 0 is expected, because one bad session entry discards the whole file. Absent optional
  // parts merely take their defaults.
  const Case cases[] = {
      // Only the Claude Code offset: the rest defaults.
      {R"({"history_byte_offset": 7})", 7, 0, 0},
      // An extra key of its own is ignored; an entry without a byte offset is fine.
      {R"({"history_byte_offset": 7, "mine": true, "captured_sessions": {"a": {"last_line_count": 1, "output_path": "p", "last_capture_ts": 2}}})",
       7, 0, 1},
      // No Claude Code offset: default state.
      {R"({"codex_history_byte_offset": 7})", 0, 0, 0},
      // A session entry without output_path: default state.
      {R"({"history_byte_offset": 7, "captured_sessions": {"a": {"last_line_count": 1, "last_capture_ts": 2}}})",
       0, 0, 0},
      // A repeated key, a negative offset, not JSON: default state.
      {R"({"history_byte_offset": 7, "history_byte_offset": 8})", 0, 0, 0},
      {R"({"history_byte_offset": -7})", 0, 0, 0},
      {"{", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new home for each case keeps the file of one case out of the next.
    TempHome home;
    auto path = capture_state_path(home.data_dir());
    write_file(path, c.text);
    CaptureState state = load_capture_state(path);
    EXPECT_EQ(state.history_byte_offset, c.history) << c.text;
    EXPECT_EQ(state.codex_history_byte_offset, c.codex) << c.text;
    EXPECT_EQ(state.captured_sessions.size(), c.sessions) << c.text;
  }
}

TEST(CaptureStateFile, SaveReportsTheOperatingSystemError) {
  TempHome home;
  // A regular file takes the place of the parent folder, so the path cannot be opened whatever the
  // user's permissions are. The error is the system's bare text, without a path.
  write_file(home.data_dir() / ".metadata", "a file where the folder should be");
  auto saved = save_capture_state(CaptureState{}, capture_state_path(home.data_dir()));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Not a directory");
}

// Builds one complete history record. The closing newline is part of it, since a line without one
// is treated as unfinished and left unread.
std::string claude_line(const std::string& id, uint64_t ts, const std::string& project,
                        const std::string& display) {
  return StrictJson{{"display", display}, {"timestamp", ts}, {"project", project}, {"sessionId", id}}
             .dump() +
         "\n";
}

// GoogleTest builds a new fixture for each test, so the home starts fresh and both offsets start
// at 0. read_history_sessions takes no path; it finds these files through the temporary home and
// updates state_ in place.
class HistoryIntake : public ::testing::Test {
 protected:
  std::filesystem::path claude_history() const { return home_.path() / ".claude/history.jsonl"; }
  std::filesystem::path codex_history() const { return home_.path() / ".codex/history.jsonl"; }
  TempHome home_;
  CaptureState state_;
};

TEST_F(HistoryIntake, MissingFileGivesNothingAndKeepsOffset) {
  // A nonzero start shows that a missing file is not taken for a shortened one, which would reset
  // the offset.
  state_.history_byte_offset = 42;
  auto sessions = read_history_sessions(HistoryKind::kClaudeCode, state_);
  ASSERT_TRUE(sessions);
  EXPECT_TRUE(sessions->empty());
  EXPECT_EQ(state_.history_byte_offset, 42u);
}

TEST_F(HistoryIntake, GroupsLinesBySessionAndFiltersPrompts) {
  std::string text = claude_line("s1", 2000, "/p/one", "second") +
                     claude_line("s1", 1000, "/p/two", std::string(199, 'a')) +
                     claude_line("s1", 3000, "/p/two", std::string(200, 'b')) +
                     claude_line("s1", 1500, "/p/two", "") +
                     claude_line("s1", 1500, "/p/two", [] {
                       // The prompt limit counts bytes, not characters: 70 characters of 3 bytes
                       // make 210 bytes, so this prompt is dropped although 70 is far below 200.
                       std::string s;
                       for (int i = 0; i < 70; ++i) s += "\xE4\xB8\xAD";  // 210 bytes
                       return s;
                     }()) +
                     "\n   \n" + claude_line("s2", 5, "/p/x", "hi");
  write_file(claude_history(), text);
  auto sessions = read_history_sessions(HistoryKind::kClaudeCode, state_);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 2u);
  const SessionAggregate& s1 = sessions->at("s1");
  // The project comes from the first line in the file, not from the earliest timestamp: /p/one
  // arrives with 2000, while 1000 belongs to /p/two.
  EXPECT_EQ(s1.project, "/p/one");
  EXPECT_EQ(s1.first_ts, 1000u);
  // 3000 belongs to the 200-byte prompt that was dropped, so filtered lines still widen the time
  // range.
  EXPECT_EQ(s1.last_ts, 3000u);
  // Prompts keep file order, not time order. 199 bytes is kept, while 200 bytes and the empty
  // prompt are not.
  EXPECT_EQ(s1.prompts, (std::vector<std::string>{"second", std::string(199, 'a')}));
  EXPECT_FALSE(s1.is_codex);
  EXPECT_EQ(state_.history_byte_offset, text.size());
}

TEST_F(HistoryIntake, SkipsLinesThatAreNotRecords) {
  // Each rejected record has one flaw, and most carry it in their id. The last four have
  // well-formed JSON but an id that is empty, is ".." or contains a slash. Ids become transcript
  // file names, so such an id could point outside its folder.
  std::string text =
      claude_line("ok", 1, "/p", "x") +
      R"({"display": "x", "timestamp": 1, "project": "/p", "sessionId": "trailing"} extra)" "\n"
      R"({"display": "x", "timestamp": "1", "project": "/p", "sessionId": "text-ts"})" "\n"
      R"({"display": "x", "timestamp": 1.5, "project": "/p", "sessionId": "frac"})" "\n"
      R"({"display": "x", "timestamp": 1, "project": "/p", "sessionId": "dup", "sessionId": "dup"})" "\n"
      R"({"display": "x", "timestamp": 1, "project": "/p"})" "\n"
      R"({"display": null, "timestamp": 1, "project": "/p", "sessionId": "nul"})" "\n" +
      claude_line("../x", 1, "/p", "escape") + claude_line("..", 1, "/p", "up") +
      claude_line("", 1, "/p", "empty") + claude_line("a/b", 1, "/p", "slash");
  write_file(claude_history(), text);
  auto sessions = read_history_sessions(HistoryKind::kClaudeCode, state_);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ(sessions->count("ok"), 1u);
  // Rejected lines are consumed too; otherwise each later run would read them again.
  EXPECT_EQ(state_.history_byte_offset, text.size());
}

TEST_F(HistoryIntake, CodexSecondsBecomeMillisecondsAndIdsArePrefixed) {
  // Three timestamps probe the conversion from seconds: a normal one, one whose product with 1000
  // overflows, and a negative one that drops its record, leaving two sessions.
  std::string text = R"({"session_id": "abc", "ts": 1700000000, "text": "hello"})" "\n"
                     R"({"session_id": "big", "ts": 18446744073709551615, "text": "x"})" "\n"
                     R"({"session_id": "neg", "ts": -1, "text": "x"})" "\n";
  write_file(codex_history(), text);
  auto sessions = read_history_sessions(HistoryKind::kCodex, state_);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 2u);
  const SessionAggregate& abc = sessions->at("codex:abc");
  EXPECT_EQ(abc.session_id, "codex:abc");
  EXPECT_EQ(abc.project, "Codex");
  EXPECT_EQ(abc.first_ts, 1700000000000u);
  EXPECT_TRUE(abc.is_codex);
  // The product stops at the maximum instead of wrapping to a small, wrong time.
  EXPECT_EQ(sessions->at("codex:big").last_ts, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(state_.codex_history_byte_offset, text.size());
  // Each history kind advances its own offset and leaves the other alone.
  EXPECT_EQ(state_.history_byte_offset, 0u);
}

TEST_F(HistoryIntake, ReadsOnlyWhatFollowsTheOffset) {
  std::string first = claude_line("old", 1, "/p", "a");
  std::string second = claude_line("new", 2, "/p", "b");
  write_file(claude_history(), first + second);

  // The offset falls exactly on a line boundary, so "old" is skipped whole and "new" is read
  // whole.
  state_.history_byte_offset = first.size();
  auto sessions = read_history_sessions(HistoryKind::kClaudeCode, state_);
  ASSERT_TRUE(sessions);
  EXPECT_EQ(sessions->size(), 1u);
  EXPECT_EQ(sessions->count("new"), 1u);

  // Length equal to the offset: nothing new, offset unchanged.
  sessions = read_history_sessions(HistoryKind::kClaudeCode, state_);
  ASSERT_TRUE(sessions);
  EXPECT_TRUE(sessions->empty());
  EXPECT_EQ(state_.history_byte_offset, first.size() + second.size());

  // Shorter than the offset (replaced): read again from the start.
  write_file(claude_history(), first);
  sessions = read_history_sessions(HistoryKind::kClaudeCode, state_);
  ASSERT_TRUE(sessions);
  EXPECT_EQ(sessions->count("old"), 1u);
  EXPECT_EQ(state_.history_byte_offset, first.size());
}

TEST_F(HistoryIntake, UnfinishedLastLineIsLeftForTheNextRun) {
  std::string complete = claude_line("s1", 1, "/p", "a");
  std::string next = claude_line("s2", 2, "/p", "b");
  // Twenty bytes of the second record without a newline imitate a writer caught halfway through a
  // line.
  write_file(claude_history(), complete + next.substr(0, 20));
  auto sessions = read_history_sessions(HistoryKind::kClaudeCode, state_);
  ASSERT_TRUE(sessions);
  EXPECT_EQ(sessions->size(), 1u);
  // The offset stops before the partial line, so the next run sees that line from its first byte.
  EXPECT_EQ(state_.history_byte_offset, complete.size());

  write_file(claude_history(), complete + next);
  sessions = read_history_sessions(HistoryKind::kClaudeCode, state_);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ(sessions->at("s2").prompts, std::vector<std::string>{"b"});
}

TEST_F(HistoryIntake, InvalidUtf8FailsEveryTime) {
  // The bytes 0xff and 0xfe do not occur in UTF-8. The valid line before them is not returned
  // either: the read fails as a whole.
  write_file(claude_history(), claude_line("s1", 1, "/p", "a") + "\xff\xfe\n");
  for (int run = 0; run < 2; ++run) {
    CaptureState state;
    auto sessions = read_history_sessions(HistoryKind::kClaudeCode, state);
    ASSERT_FALSE(sessions);
    EXPECT_EQ(sessions.error(), "stream did not contain valid UTF-8");
    // Since the offset stays at 0, no input is skipped and a later run meets the same error.
    EXPECT_EQ(state.history_byte_offset, 0u);
  }
}

}  // namespace
}  // namespace penlore
