// The dashboard's recent activity and review item kept between refreshes
// while the file watcher keeps the index: after every kind of change, and as
// time makes notes old enough for review, the answers are those every row of
// the index gives, and a refresh reads no folder's rows whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/dashboard/activity.h"
#include "git_fixtures.h"
#include "index_fixture.h"
#include "lib/clock.h"
#include "lib/json.h"
#include "running_watcher.h"
#include "storage/index/database.h"
#include "storage/index/folder_rows.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::set_mtime;
using testing::write_file;

// 2024-06-10T12:00:00Z
constexpr int64_t kKeptNowSeconds = 1718020800;
const TimePoint kKeptNow = TimePoint(seconds(kKeptNowSeconds));

std::atomic<int> g_folder_reads{0};
void count_folder_read(std::string_view) { ++g_folder_reads; }

// The recent items and the review item of three seconds in a row from `at`
// on, as paths and times.
std::string answers(const fs::path& root, TimePoint at) {
  std::string out;
  {
    FixedClock clock(at);
    for (const RecentItem& item : get_recent_activity(root)) {
      out += item.path + " " + std::to_string(item.modified_ts) + "\n";
    }
  }
  for (int second = 0; second < 3; ++second) {
    FixedClock clock(at + std::chrono::seconds(second));
    const std::optional<RecentItem> review = get_review_item(root);
    out += "review " + (review ? review->path + " " + std::to_string(review->modified_ts) : "none") + "\n";
  }
  return out;
}

// The same read from every row of the index: the newest of the five
// folders (ties in folder order, then by path), and the candidates old
// enough in folder order and then by path, picked by the second.
std::string index_answers(const fs::path& root, TimePoint at) {
  auto db = open_index(root);
  EXPECT_TRUE(db.ok());
  struct Row {
    std::string path;
    int64_t ts;
  };
  auto rows_of = [&](const char* folder) {
    std::vector<Row> rows;
    auto stmt = db->prepare(
        "SELECT file_path, activity_ts FROM documents WHERE file_path >= ?1 AND file_path < ?2 "
        "ORDER BY file_path");
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->bind(1, std::string(folder) + "/").ok());
    EXPECT_TRUE(stmt->bind(2, std::string(folder) + "0").ok());
    EXPECT_TRUE(stmt->each_row([&]() -> Status {
                      rows.push_back(Row{std::string(stmt->text(0).value()), stmt->integer(1).value()});
                      return ok_status();
                    })
                    .ok());
    return rows;
  };
  std::vector<Row> recent;
  for (const char* folder : {"conversations", "notes/scratch", "notes/manual", "clips", "plans"}) {
    for (const Row& row : rows_of(folder)) recent.push_back(row);
  }
  std::stable_sort(recent.begin(), recent.end(), [](const Row& a, const Row& b) { return a.ts > b.ts; });
  std::string out;
  for (size_t i = 0; i < recent.size() && i < kRecentActivityCount; ++i) {
    out += recent[i].path + " " + std::to_string(recent[i].ts) + "\n";
  }
  for (int second = 0; second < 3; ++second) {
    const TimePoint now = at + std::chrono::seconds(second);
    std::vector<Row> candidates;
    for (const char* folder : {"conversations", "notes/scratch", "notes/manual"}) {
      for (const Row& row : rows_of(folder)) {
        if (old_enough_for_review(row.ts, now)) candidates.push_back(row);
      }
    }
    if (candidates.empty()) {
      out += "review none\n";
      continue;
    }
    const int64_t s = duration_cast<seconds>(now.time_since_epoch()).count();
    const Row& picked = candidates[static_cast<size_t>(s % static_cast<int64_t>(candidates.size()))];
    out += "review " + picked.path + " " + std::to_string(picked.ts) + "\n";
  }
  return out;
}

TEST(KeptActivityTest, EveryRefreshAnswersAsEveryRowDoesReadingOnlyWhatChanged) {
  testing::TempHome home;
  const fs::path root = home.data_dir();
  const char* folders[] = {"conversations/2024", "notes/scratch", "notes/manual", "clips", "plans"};
  int minute = 0;
  auto write_note = [&](const std::string& rel, int64_t mtime) {
    write_file(root / rel, "# " + rel + "\nwords\n");
    set_mtime(root / rel, mtime);
  };
  // Two weeks of notes, an hour apart, over the five folders.
  for (int i = 0; i < 60; ++i) {
    for (const char* folder : folders) {
      write_note(std::string(folder) + "/n" + std::to_string(minute) + ".md",
                 kKeptNowSeconds - 14 * 86400 + 3600 * minute);
      ++minute;
    }
  }
  testing::RunningWatcher watcher;
  watcher.start(root, nullptr);

  struct Step {
    const char* what;
    std::function<void()> change;
    TimePoint at;
  };
  const std::vector<Step> steps = {
      {"start", [] {}, kKeptNow},
      {"a note saved now", [&] { write_note("notes/manual/n7.md", kKeptNowSeconds); }, kKeptNow},
      {"a new conversation", [&] { write_note("conversations/2024/new.md", kKeptNowSeconds + 60); }, kKeptNow},
      {"the newest notes removed",
       [&] {
         for (const char* rel : {"notes/manual/n7.md", "notes/manual/n297.md", "notes/manual/n292.md"}) {
           fs::remove(root / rel);
         }
       },
       kKeptNow},
      {"a review candidate removed", [&] { fs::remove(root / "notes/scratch/n1.md"); }, kKeptNow},
      {"an old note saved anew", [&] { write_note("conversations/2024/n0.md", kKeptNowSeconds); }, kKeptNow},
      {"three days later: more notes old enough", [] {}, kKeptNow + hours(72)},
      {"a note renamed", [&] { fs::rename(root / "plans/n4.md", root / "plans/moved.md"); },
       kKeptNow + hours(72)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    ASSERT_TRUE(watcher.settle());
    g_folder_reads = 0;
    set_folder_rows_hook(count_folder_read);
    const std::string kept = answers(root, step.at);
    set_folder_rows_hook(nullptr);
    EXPECT_EQ(kept, index_answers(root, step.at));
    // Every row is read at the first refresh only.
    if (std::string(step.what) != "start") {
      EXPECT_EQ(g_folder_reads.load(), 0);
    }
  }
}

}  // namespace
}  // namespace penlore
