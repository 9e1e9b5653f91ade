#include "logs/crash_logs.h"
#include "sync/logs.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_home.h"
#include "utils/build_info.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::read_file;
using testing::write_file;

const std::string kToken = "ghp_" + std::string(36, 'a');

// The only log file in `folder` with the given prefix.
fs::path only_log(const fs::path& folder, const std::string& prefix) {
  fs::path found;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) {
      found = entry.path();
      ++count;
    }
  }
  EXPECT_EQ(count, 1) << folder;
  return found;
}

constexpr const char* kTimeLine =
    R"(Time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)";

TEST(SyncLogs, FolderFollowsTheDataDirectory) {
  TempHome home;
  // Before the data directory exists the logs go to the state folder, and
  // writing one must not create ~/.penlore.
  EXPECT_EQ(sync_logs_dir(), home.path() / ".local/state/penlore/sync_logs");
  EXPECT_EQ(crash_logs_dir(), home.path() / ".local/state/penlore/crash_logs");
  write_sync_log("manual sync", true, "ok", std::nullopt);
  write_crash_log("panic", "boom");
  EXPECT_FALSE(fs::exists(home.data_dir()));
  auto listed = get_sync_logs();
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 1u);
  ASSERT_TRUE(get_crash_logs().ok());
  EXPECT_EQ(get_crash_logs()->size(), 1u);

  setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1);
  EXPECT_EQ(sync_logs_dir(), home.path() / "state/penlore/sync_logs");
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(sync_logs_dir(), home.path() / ".local/state/penlore/sync_logs");

  fs::create_directories(home.data_dir());
  EXPECT_EQ(sync_logs_dir(), home.data_dir() / ".metadata/sync_logs");
  EXPECT_EQ(crash_logs_dir(), home.data_dir() / ".metadata/crash_logs");
}

TEST(SyncLogs, TextNameAndMasking) {
  TempHome home;
  fs::create_directories(home.data_dir());
  write_sync_log("test remote sync " + kToken, false,
                 "push to https://me:pw@example.com/r.git failed", "  detail token=" + kToken + " \n");
  fs::path file = only_log(sync_logs_dir(), "sync_");
  EXPECT_TRUE(RE2::FullMatch(file.filename().string(),
                             R"(sync_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_\d{3}\.log)"))
      << file;
  std::string text = read_file(file);
  EXPECT_EQ(text.find(kToken), std::string::npos) << text;
  std::string expected_tail =
      "Operation: test remote sync ***GITHUB_TOKEN***\n"
      "Result: failed\n"
      "Version: " + app_version() + "\n"
      "OS: linux/x86_64\n"
      "\n"
      "Message:\n"
      "push to https://***:***@example.com/r.git failed\n"
      "\n"
      "Detail:\n"
      "  detail token=*** \n\n";
  std::string head = text.substr(0, text.find('\n', text.find("Time:")) + 1);
  EXPECT_TRUE(RE2::FullMatch(head, std::string("=== Penlore Sync Log ===\n") + kTimeLine + "\n"))
      << head;
  EXPECT_EQ(text.substr(head.size()), expected_tail);
}

TEST(SyncLogs, BlankDetailLeavesNoDetailSection) {
  TempHome home;
  for (const char* detail : {"", " \n\t"}) {
    ASSERT_EQ(clear_sync_logs().value_or(""), "cleared");
    write_sync_log("manual sync", true, "Synced", std::string(detail));
    std::string text = read_file(only_log(sync_logs_dir(), "sync_"));
    EXPECT_TRUE(text.ends_with("Result: success\nVersion: " + app_version() +
                               "\nOS: linux/x86_64\n\nMessage:\nSynced\n"))
        << text;
  }
}

TEST(CrashLogs, TextMaskingAndLatestLog) {
  TempHome home;
  fs::create_directories(home.data_dir());
  write_crash_log("panic", "first token=" + kToken);
  fs::path file = only_log(crash_logs_dir(), "crash_");
  EXPECT_TRUE(
      RE2::FullMatch(file.filename().string(), R"(crash_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log)"))
      << file;
  std::string text = read_file(file);
  EXPECT_TRUE(RE2::FullMatch(text, std::string("=== Penlore Crash Log ===\n") + kTimeLine +
                                       "\nKind: panic\nVersion: " + app_version() +
                                       "\nOS: linux/x86_64\n\nfirst token=\\*\\*\\*\n"))
      << text;

  write_crash_log("startup_error", "second");
  std::string latest = read_file(crash_logs_dir() / "latest.log");
  std::size_t first = latest.find("\n---\n=== Penlore Crash Log ===");
  ASSERT_EQ(first, 0u) << latest;
  EXPECT_EQ(latest.substr(5, text.size()), text);
  std::size_t second = latest.find("\n---\n=== Penlore Crash Log ===", 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_TRUE(latest.ends_with("Kind: startup_error\nVersion: " + app_version() +
                               "\nOS: linux/x86_64\n\nsecond\n"));
  EXPECT_EQ(latest.find(kToken), std::string::npos);

  auto listed = get_crash_logs();
  ASSERT_TRUE(listed.ok());
  for (const auto& log : *listed) EXPECT_NE(log.filename, "latest.log");
}

// A log may tell more of the user's work than others should read: every log
// file is the user's alone, whatever the umask.
TEST(SyncLogs, LogFilesAreTheUsersAlone) {
  penlore::testing::TempHome home;
  fs::create_directories(home.data_dir());
  const mode_t old_mask = ::umask(0);
  write_sync_log("manual sync", false, "message", std::nullopt);
  write_crash_log("panic", "message");
  write_crash_log("panic", "again");
  ::umask(old_mask);
  size_t files = 0;
  for (const char* folder : {"sync_logs", "crash_logs"}) {
    for (const auto& entry : fs::directory_iterator(home.data_dir() / ".metadata" / folder)) {
      struct stat info;
      ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
      ++files;
    }
  }
  EXPECT_GE(files, 3u);
}

TEST(SyncLogs, ListingKeepsTheNewestFiftyMatchingFiles) {
  TempHome home;
  fs::path folder = home.data_dir() / ".metadata/sync_logs";
  for (int i = 0; i < 51; ++i) {
    write_file(folder / ("sync_2026-01-01_00-00-" + std::string(i < 10 ? "0" : "") +
                         std::to_string(i) + "_000.log"),
               "log " + std::to_string(i));
  }
  auto listed = get_sync_logs();
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 50u);
  EXPECT_EQ(listed->front().filename, "sync_2026-01-01_00-00-50_000.log");
  EXPECT_EQ(listed->front().content, "log 50");
  EXPECT_EQ(listed->back().filename, "sync_2026-01-01_00-00-01_000.log");

  // Hand-placed files of the pattern are listed, others and non-UTF-8 ones not;
  // an unreadable newest file does not push an older one out of the fifty.
  write_file(folder / "sync_notes.log", "by hand");
  write_file(folder / "sync_zz.log", std::string("bad \xff bytes"));
  write_file(folder / "latest.log", "x");
  write_file(folder / "sync_old.txt", "x");
  listed = get_sync_logs();
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 50u);
  EXPECT_EQ(listed->front().filename, "sync_notes.log");
  EXPECT_EQ(listed->back().filename, "sync_2026-01-01_00-00-02_000.log");
}

TEST(SyncLogs, ListingAndClearingMissingOrPresentFolders) {
  TempHome home;
  fs::create_directories(home.data_dir());
  for (auto list : {get_sync_logs, get_crash_logs}) {
    auto listed = list();
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->empty());
  }
  write_sync_log("manual sync", true, "ok", std::nullopt);
  write_crash_log("panic", "boom");
  for (auto clear : {clear_sync_logs, clear_crash_logs}) {
    for (int round = 0; round < 2; ++round) {
      auto answer = clear();
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, "cleared");
    }
  }
  EXPECT_FALSE(fs::exists(sync_logs_dir()));
  EXPECT_FALSE(fs::exists(crash_logs_dir()));
  // The next write creates the folder again.
  write_sync_log("manual sync", true, "ok", std::nullopt);
  EXPECT_EQ(get_sync_logs()->size(), 1u);
}

}  // namespace
}  // namespace penlore
