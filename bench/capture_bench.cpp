// Conversation capture benchmark: writes a synthetic set of Claude Code
// transcripts (default 200 MB over 400 sessions, with tool calls, tool
// output, snapshots and some Chinese text, as real transcripts have) and a
// history file under a temporary HOME, then reports
//   - the first capture of everything, in MB of transcript per second;
//   - a capture with nothing new;
//   - the median of several incremental captures, each after one new
//     transcript line and one new history line of one session;
//   - the peak resident memory of the process.
//
//   capture_bench [--mb 200] [--sessions 400] [--runs 5] [--keep]
//
// The temporary HOME is removed at the end unless --keep is given. See
// bench/README.md for measured figures.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "capture/capture_run.h"

namespace fs = std::filesystem;
using namespace penlore;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kWords[] = {"the",    "index",  "function", "value",  "commit", "branch",
                                  "search", "query",  "result",   "error",  "thread", "memory",
                                  "buffer", "string", "vector",   "config", "build",  "test",
                                  "fix",    "render", "parse",    "sync",   "capture", "session"};
constexpr const char* kCjk[] = {"索引", "搜索", "笔记", "计划", "对话", "同步", "提交"};
constexpr uint64_t kBaseTs = 1767607200000;  // 2026-01-05T10:00:00Z

// Joins `count` randomly drawn words with spaces, and with a newline before every 17th (i = 17,
// 34, ...), so the text spans several lines. With `cjk` set, indices 0, 3, 6, ... come from kCjk:
// 14 of 40 words. Draws advance the caller's generator, so the order of calls decides the text.
std::string words(std::mt19937& rng, size_t count, bool cjk) {
  std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<size_t> han(0, std::size(kCjk) - 1);
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += i % 17 == 0 ? "\n" : " ";
    out += cjk && i % 3 == 0 ? kCjk[han(rng)] : kWords[word(rng)];
  }
  return out;
}

// Turns a second count into a time on one fixed day: 3725 gives 01:02:05. The count wraps after
// 86400, so the hour stays below 24 but later lines start again at midnight.
std::string timestamp(uint64_t second) {
  uint64_t s = second % 86400;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "2026-01-05T%02llu:%02llu:%02llu.000Z",
                static_cast<unsigned long long>(s / 3600), static_cast<unsigned long long>(s / 60 % 60),
                static_cast<unsigned long long>(s % 60));
  return buffer;
}

// One transcript line of a realistic kind.
std::string transcript_line(std::mt19937& rng, const std::string& id, uint64_t n) {
  using nlohmann::json;
  // Five and six share no factor, so the Chinese flag meets each kind of line in turn and the
  // pattern repeats after 30 lines. Only the kinds that pass `cjk` on to words() use it.
  const bool cjk = n % 5 == 0;
  // `n` serves as both the uuid and the second of the timestamp, so a number must not be reused
  // within a session.
  json line{{"sessionId", id}, {"uuid", "u-" + std::to_string(n)}, {"timestamp", timestamp(n)},
            {"cwd", "/home/dev/project"}, {"version", "1.0.0"}};
  switch (n % 6) {
    case 0:
      line["type"] = "user";
      line["message"] = {{"role", "user"}, {"content", words(rng, 40, cjk)}};
      break;
    case 1:
      line["type"] = "assistant";
      // Braced key and value pairs become JSON objects; json::array keeps the list of content
      // blocks an array, even where it holds a single block.
      line["message"] = {
          {"role", "assistant"},
          {"content", json::array({{{"type", "text"}, {"text", words(rng, 200, cjk)}},
                                   {{"type", "tool_use"},
                                    {"id", "t" + std::to_string(n)},
                                    {"input", {{"command", words(rng, 30, false)}}}}})}};
      break;
    case 2:  // tool output: large, yields no message
      line["type"] = "user";
      line["message"] = {{"role", "user"},
                         {"content", json::array({{{"type", "tool_result"},
                                                   {"content", words(rng, 600, false)}}})}};
      line["toolUseResult"] = {{"stdout", words(rng, 600, false)}, {"stderr", ""}};
      break;
    case 3:
      line["type"] = "assistant";
      line["message"] = {{"role", "assistant"},
                         {"content", json::array({{{"type", "text"}, {"text", words(rng, 120, cjk)}}})}};
      break;
    case 4:
      line["type"] = "file-history-snapshot";
      line["snapshot"] = {{"files", json::array({words(rng, 300, false)})}};
      break;
    default:
      line["type"] = "user";
      line["isMeta"] = true;
      line["message"] = {{"role", "user"}, {"content", words(rng, 20, false)}};
      break;
  }
  // dump() escapes the newlines that words() puts inside strings, so the one added here is the
  // only raw newline and each record stays on one line.
  return line.dump() + "\n";
}

std::string history_line(const std::string& id, uint64_t ts, const std::string& prompt) {
  return nlohmann::json{{"display", prompt},
                        {"pastedContents", nlohmann::json::object()},
                        {"timestamp", ts},
                        {"project", "/home/dev/project"},
                        {"sessionId", id}}
             .dump() +
         "\n";
}

fs::path transcript_path(const fs::path& home, const std::string& id) {
  return home / ".claude/projects/-home-dev-project" / (id + ".jsonl");
}

// The temporary stream is closed at the end of the statement, so the text has been handed to the
// file before the caller starts a capture.
void append(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every capture goes through here, so a failed one ends the program instead of leaving a
// misleading timing.
CaptureResult capture_or_die(const fs::path& data_dir) {
  auto result = run_capture(data_dir, std::nullopt, false);
  if (!result) {
    std::fprintf(stderr, "capture failed: %s\n", result.error().c_str());
    std::exit(1);
  }
  return *result;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t megabytes = 200;
  size_t sessions = 400;
  int runs = 5;
  bool keep = false;
  // An option that needs a value but comes last fails the `i + 1 < argc` test and falls through to
  // the usage message.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--mb" && i + 1 < argc) megabytes = std::stoull(argv[++i]);
    else if (arg == "--sessions" && i + 1 < argc) sessions = std::stoul(argv[++i]);
    else if (arg == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
    else if (arg == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: capture_bench [--mb N] [--sessions N] [--runs N] [--keep]\n");
      return 2;
    }
  }

  const fs::path home = bench::make_temp_dir("penlore-capture-bench");
  // Must precede the first capture: run_capture is handed the data directory, not the place of the
  // transcripts.
  setenv("HOME", home.c_str(), 1);
  const fs::path data_dir = home / ".penlore";
  fs::create_directories(data_dir);
  fs::create_directories(transcript_path(home, "x").parent_path());

  // The fixed seed makes runs with the same options write the same transcripts.
  std::mt19937 rng(42);
  // An even share in bytes: 200 MB over 400 sessions gives 500,000 each.
  const uint64_t per_session = megabytes * 1000 * 1000 / sessions;
  uint64_t total_bytes = 0;
  std::string history;
  std::vector<std::string> ids;
  std::vector<uint64_t> next_line(sessions, 0);
  for (size_t s = 0; s < sessions; ++s) {
    std::string id = "session-" + std::to_string(s);
    // Whole lines are added until the share is reached, so a transcript may exceed it by part of
    // its last line. Afterwards next_line[s] holds the first unused line number.
    std::string text;
    while (text.size() < per_session) text += transcript_line(rng, id, next_line[s]++);
    std::ofstream(transcript_path(home, id), std::ios::binary) << text;
    total_bytes += text.size();
    // Sessions lie 1000 ms apart and their three prompts 1 ms apart, so no two history entries
    // share a timestamp: session 2 gets base + 2000, 2001 and 2002.
    for (int p = 0; p < 3; ++p) history += history_line(id, kBaseTs + s * 1000 + p, words(rng, 8, false));
    ids.push_back(std::move(id));
  }
  std::ofstream(home / ".claude/history.jsonl", std::ios::binary) << history;
  std::printf("transcripts: %zu sessions, %.1f MB\n", sessions, total_bytes / 1e6);

  auto start = Clock::now();
  CaptureResult first = capture_or_die(data_dir);
  double first_s = seconds_since(start);
  std::printf("first capture: %.3f s, %.1f MB/s (%llu new sessions)\n", first_s,
              total_bytes / 1e6 / first_s, static_cast<unsigned long long>(first.new_sessions));

  start = Clock::now();
  CaptureResult idle = capture_or_die(data_dir);
  // The sum of new and updated sessions shows whether the capture really found nothing; it is
  // printed, not checked.
  std::printf("nothing new: %.2f ms (%llu written)\n", seconds_since(start) * 1e3,
              static_cast<unsigned long long>(idle.new_sessions + idle.updated_sessions));

  std::vector<double> increments;
  // Starts past every timestamp written so far: with 400 sessions the last is base + 399,002 and
  // this is base + 410,000.
  uint64_t ts = kBaseTs + sessions * 1000 + 10000;
  for (int r = 0; r < runs; ++r) {
    // Spreads the updates over the set: with 400 sessions the first five runs pick 0, 319, 238,
    // 157 and 76.
    size_t s = static_cast<size_t>(r * 7919) % sessions;
    // Rounds up to the next multiple of 6 above the used numbers, which makes transcript_line
    // write a plain user message and not a kind such as tool output that yields none. If next_line
    // is 1000, the new line is 1002 and next_line becomes 1003.
    append(transcript_path(home, ids[s]), transcript_line(rng, ids[s], next_line[s] / 6 * 6 + 6));
    next_line[s] = next_line[s] / 6 * 6 + 7;
    append(home / ".claude/history.jsonl", history_line(ids[s], ts++, "one more"));
    // The clock starts after both appends, so only the capture is timed.
    start = Clock::now();
    CaptureResult update = capture_or_die(data_dir);
    increments.push_back(seconds_since(start) * 1e3);
    // Exactly one session was touched, so any other count means the timing did not measure the
    // intended work.
    if (update.updated_sessions != 1) {
      std::fprintf(stderr, "expected one updated session\n");
      return 1;
    }
  }
  std::printf("incremental capture (one new line): median %.2f ms over %d runs\n",
              bench::median(increments), runs);

  // The peak covers the whole process, including the building of the transcripts, not the captures
  // alone. Linux gives ru_maxrss in kilobytes, hence the division by 1024.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MB\n", usage.ru_maxrss / 1024.0);

  if (keep) {
    std::printf("kept %s\n", home.c_str());
  } else {
    fs::remove_all(home);
  }
  return 0;
}
