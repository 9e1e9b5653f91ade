// Kills a commit-and-sync, an incremental capture and a rebuild of the
// search index (SIGKILL, as a crash or a power cut would) at random points,
// and checks what the next run finds: whole notes, no message twice, a sync
// that succeeds, an index that opens whole.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "capture/capture_run.h"
#include "capture/strict_json.h"
#include "git_fixtures.h"
#include "index_fixture.h"
#include "killed_at_open.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/reindex.h"
#include "sync/commit_sync.h"
#include "sync/git/stale_locks.h"
#include "temp_home.h"
#include "utils/datetime.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using testing::killed_at_open;
using testing::sh_quote;
using testing::shell_output;

// Runs `work` in a child process and kills it after `delay` (unless it ended
// before); true when the kill cut it off.
bool run_and_kill(const std::function<void()>& work, microseconds delay) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  std::this_thread::sleep_for(delay);
  const bool killed = ::kill(child, SIGKILL) == 0;
  int status = 0;
  ::waitpid(child, &status, 0);
  return killed && WIFSIGNALED(status);
}

// How long `work` takes in a child process.
microseconds duration_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - start);
}

std::string count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return std::to_string(count);
}

TEST(CrashSafety, KilledSyncsLeaveWholeNotesAndTheNextSyncSucceeds) {
  testing::TempHome home;
  testing::write_git_identity(home.path());
  const fs::path repo = home.data_dir();
  ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
  ASSERT_TRUE(create_layout(repo).ok());
  const fs::path origin = testing::make_bare_remote(home.path() / "origin.git");
  testing::run_shell("git -C " + sh_quote(repo) + " remote add origin " + sh_quote(origin));
  testing::write_repo_config(repo, "remote = \"" + origin.string() + "\"\nbranch = \"main\"\n");

  // Notes whose bare date of today the commit's time stamp pass rewrites.
  const std::string today = local_date_text(now());
  constexpr int kNotes = 40;
  auto write_round = [&](int round) {
    for (int n = 0; n < kNotes; ++n) {
      testing::write_file(repo / "notes/manual" / ("n" + std::to_string(n) + ".md"),
                          "---\nupdated: " + today + "\n---\n\n" +
                              std::string(2000, 'a' + static_cast<char>(round % 26)) + "\nEND\n");
    }
    // A note that no commit has seen yet.
    testing::write_file(
        repo / "notes/scratch" / ("new-" + std::to_string(round) + ".md"),
        "---\ndate: " + today + "\n---\n\nround " + std::to_string(round) + "\nEND\n");
  };
  auto sync = [&] { (void)commit_and_sync_locked(repo, "crash test"); };
  auto every_note_is_whole = [&](const std::string& when) {
    (void)walk_files(repo / "notes", [&](const fs::path& file) -> Status {
      if (file.extension() != ".md") return ok_status();
      const std::string text = testing::read_file(file);
      EXPECT_TRUE(text.starts_with("---\n") && text.ends_with("\nEND\n"))
          << when << ": " << file << " holds " << text.size() << " bytes";
      return ok_status();
    });
  };

  // The kills fall within the time the time stamp pass and the commit take,
  // a little beyond.
  write_round(0);
  const microseconds span = duration_of([&] { (void)commit_all(repo, "measure"); }) * 3 / 2;
  std::mt19937 random(20261213);
  int cut_off = 0;
  constexpr int kRuns = 20;
  for (int round = 1; round <= kRuns; ++round) {
    write_round(round);
    std::uniform_int_distribution<long> at(0, span.count());
    cut_off += run_and_kill(sync, microseconds(at(random)));
    every_note_is_whole("after kill " + std::to_string(round));
  }
  EXPECT_GE(cut_off, kRuns / 3);

  // A git that a killed sync had started finishes on its own.
  for (int i = 0; i < 1000 && git_process_running_in(repo); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync_locked(repo, "after the crashes");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.ok()) << outcome.error() << err;
  EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("") << err;
  every_note_is_whole("after the last sync");
  const std::string git = "git -C " + sh_quote(origin) + " ";
  // On the remote too: every note whole, none lost.
  EXPECT_EQ(shell_output(git + "grep -L -e '^END$' main -- notes"), "");
  EXPECT_EQ(shell_output(git + "ls-tree -r --name-only main notes/scratch | wc -l"),
            std::to_string(kRuns + 1));
  EXPECT_EQ(shell_output("git -C " + sh_quote(repo) + " status --porcelain"), "");
}

std::string history_line(const std::string& id, uint64_t ts, const std::string& display) {
  return StrictJson{{"display", display},
                    {"pastedContents", StrictJson::object()},
                    {"timestamp", ts},
                    {"project", "/home/ana/app"},
                    {"sessionId", id}}
             .dump() +
         "\n";
}

std::string transcript_line(const std::string& role, const std::string& text, uint64_t ms) {
  const std::string ts = fmt::format("2026-01-05T{:02}:{:02}:{:02}.000Z", (ms / 3600000) % 24,
                                     (ms / 60000) % 60, (ms / 1000) % 60);
  return StrictJson{
             {"type", role}, {"timestamp", ts}, {"message", {{"role", role}, {"content", text}}}}
             .dump() +
         "\n";
}

void append(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

TEST(CrashSafety, KilledCapturesNeverAddAMessageTwice) {
  testing::TempHome home;
  setenv("TZ", "UTC", 1);
  const fs::path data = home.data_dir();
  fs::create_directories(data);
  const fs::path history = home.path() / ".claude/history.jsonl";
  constexpr int kSessions = 30;
  constexpr uint64_t kStart = 1767607200000;  // 2026-01-05T10:00:00Z
  auto transcript = [&](int s) {
    return home.path() / ".claude/projects/-home-ana-app" / ("s" + std::to_string(s) + ".jsonl");
  };
  // Each round adds one exchange to every session.
  auto add_round = [&](int round) {
    for (int s = 0; s < kSessions; ++s) {
      const uint64_t ms = kStart + static_cast<uint64_t>(round) * 60000 + s;
      const std::string id = "s" + std::to_string(s);
      append(transcript(s),
             transcript_line("user", fmt::format("ask {} {}", id, round), ms) +
                 transcript_line("assistant", fmt::format("answer {} {}", id, round), ms + 1000));
      append(history, history_line(id, ms, fmt::format("ask {} {}", id, round)));
    }
  };
  auto capture = [&] { (void)run_capture(data, std::nullopt, false); };

  add_round(0);
  ASSERT_TRUE(run_capture(data, std::nullopt, false).ok());
  add_round(1);
  const microseconds span = duration_of(capture);
  std::mt19937 random(1213);
  constexpr int kRuns = 10;
  int cut_off = 0;
  for (int round = 2; round < 2 + kRuns; ++round) {
    add_round(round);
    std::uniform_int_distribution<long> at(0, span.count());
    cut_off += run_and_kill(capture, microseconds(at(random)));
  }
  EXPECT_GE(cut_off, kRuns / 3);
  auto rerun = run_capture(data, std::nullopt, false);
  ASSERT_TRUE(rerun.ok()) << rerun.error();

  // Every message of every round is in its conversation exactly once.
  std::string all;
  (void)walk_files(data / "conversations", [&](const fs::path& file) -> Status {
    if (file.extension() == ".md") all += testing::read_file(file);
    return ok_status();
  });
  for (int s = 0; s < kSessions; ++s) {
    for (int round = 0; round < 2 + kRuns; ++round) {
      const std::string ask = fmt::format("\nask s{} {}\n", s, round);
      const std::string answer = fmt::format("\nanswer s{} {}\n", s, round);
      EXPECT_EQ(count_of(all, ask), "1") << ask;
      EXPECT_EQ(count_of(all, answer), "1") << answer;
    }
  }
}


std::vector<std::string> files_named_like(const fs::path& dir, const std::string& part) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find(part) != std::string::npos) found.push_back(name);
  }
  return found;
}

// `count` notes, each with the word "shared".
void write_shared_notes(const fs::path& data, int count) {
  for (int i = 0; i < count; ++i) {
    testing::write_file(data / "notes/manual" / ("n" + std::to_string(i) + ".md"),
                        "# Note " + std::to_string(i) + "\n\nshared words and note" +
                            std::to_string(i) + "\n");
  }
}

TEST(CrashSafety, KilledIndexRebuildsLeaveAWholeIndexAndTheNextOneCleansUp) {
  testing::TempHome home;
  const fs::path data = home.data_dir();
  constexpr int kNotes = 300;
  write_shared_notes(data, kNotes);
  const fs::path metadata = data / ".metadata";
  auto rebuild = [&] { (void)rebuild_index(data); };
  auto search_count = [&](const char* word) {
    auto hits = search_documents(data, word, "all", 1000);
    EXPECT_TRUE(hits.ok()) << hits.error();
    return hits.value_or({}).size();
  };

  // A first index cut off leaves no index at all: the next search builds it.
  ASSERT_TRUE(killed_at_open(rebuild, kNotes / 2));
  EXPECT_FALSE(fs::exists(index_db_path(data)));
  EXPECT_EQ(search_count("shared"), static_cast<size_t>(kNotes));

  // A rebuild cut off anywhere leaves the old index whole and searchable.
  for (int open : {1, kNotes / 3, kNotes - 1, kNotes}) {
    ASSERT_TRUE(killed_at_open(rebuild, open)) << open;
    auto db = open_existing_index(data);
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_EQ(testing::query_rows(*db, "PRAGMA integrity_check"),
              std::vector<std::string>{"ok"});
    EXPECT_EQ(testing::query_rows(*db, "SELECT COUNT(*) FROM documents"),
              std::vector<std::string>{std::to_string(kNotes)});
    EXPECT_EQ(search_count("shared"), static_cast<size_t>(kNotes)) << open;
  }
  EXPECT_FALSE(files_named_like(metadata, ".tmp-").empty()) << "what the killed builds left";

  // The next rebuild removes what the killed ones left and replaces the index.
  auto count = rebuild_index(data);
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(*count, static_cast<uint32_t>(kNotes));
  EXPECT_TRUE(files_named_like(metadata, ".tmp-").empty());
  EXPECT_EQ(search_count("shared"), static_cast<size_t>(kNotes));
}
// The first index that a search makes (no index file yet) is built apart as
// a rebuild is: killed anywhere while it reads the files, it leaves no
// index and no log, and the next search builds it whole and removes what
// the killed ones left.
TEST(CrashSafety, KilledFirstIndexOfASearchLeavesNoIndex) {
  testing::TempHome home;
  const fs::path data = home.data_dir();
  constexpr int kNotes = 200;
  write_shared_notes(data, kNotes);
  auto search = [&] { (void)search_documents(data, "shared", "all", 10); };
  for (int open : {1, kNotes / 2, kNotes}) {
    ASSERT_TRUE(killed_at_open(search, open)) << open;
    EXPECT_FALSE(fs::exists(index_db_path(data))) << open;
    EXPECT_TRUE(files_named_like(data / ".metadata", "-wal").empty()) << open;
  }
  auto hits = search_documents(data, "shared", "all", 1000);
  ASSERT_TRUE(hits.ok()) << hits.error();
  EXPECT_EQ(hits->size(), static_cast<size_t>(kNotes));
  EXPECT_TRUE(files_named_like(data / ".metadata", ".tmp-").empty());
}

}  // namespace
}  // namespace penlore
