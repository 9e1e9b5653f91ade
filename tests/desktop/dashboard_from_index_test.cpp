// The dashboard's statistics, recent activity and review item while the
// file watcher keeps the search index: the answers the files give, read
// from the index, with only the files answered with opened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "command_call.h"
#include "commands/dashboard/activity.h"
#include "git_fixtures.h"
#include "index_fixture.h"
#include "lib/clock.h"
#include "running_watcher.h"
#include "storage/index/index_keeper.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::command_result;
using testing::run_shell;
using testing::set_mtime;
using testing::sh_quote;
using testing::write_file;

// 2024-06-10T12:00:00Z
const TimePoint kDashboardNow = sys_days{year{2024} / 6 / 10} + hours(12);
constexpr int64_t kDashboardNowSeconds = 1718020800;

std::atomic<int> g_heads{0};
void count_head(const char*) { ++g_heads; }

class DashboardFromIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    testing::write_git_identity(home.path());
    set_item_head_hook(count_head);
  }
  void TearDown() override { set_item_head_hook(nullptr); }

  // The three answers as JSON texts, and how many heads they read.
  struct Answers {
    std::string stats, recent, review;
    int heads = 0;
  };
  Answers answers() {
    g_heads = 0;
    Answers a{json_text(command_result("get_stats")), json_text(command_result("get_recent_activity")),
              json_text(command_result("get_review_item")), 0};
    a.heads = g_heads.load();
    return a;
  }

  testing::TempHome home;
  const fs::path root = home.data_dir();
  testing::RunningWatcher watcher;
};

TEST_F(DashboardFromIndexTest, AnswersAsTheFilesDoReadingOnlyTheItemsShown) {
  FixedClock clock(kDashboardNow);
  // Every file a minute apart (ties would fall to the order of a folder's
  // listing), over the five folders and one the dashboard does not count.
  const char* folders[] = {"conversations/2024", "notes/scratch", "notes/manual", "clips/2024-06-01",
                           "plans", "imports"};
  int minute = 0;
  for (int i = 0; i < 40; ++i) {
    for (const char* folder : folders) {
      const std::string name = i % 2 ? "2024-06-0" + std::to_string(1 + i % 9) + "-n" : "n";
      const fs::path file = root / folder / (name + std::to_string(minute) + ".md");
      std::string text;
      if (i % 3 == 0) text = "---\ntitle: Titled " + std::to_string(minute) + "\nsource: clipboard\n---\n";
      text += i % 4 == 0 ? "# Heading " + std::to_string(minute) + "\n" : "";
      text += "first line of " + std::to_string(minute) + "\nsecond line\n";
      write_file(file, text);
      set_mtime(file, kDashboardNowSeconds + 60 * minute++);
    }
  }
  // Old enough for review: one in each of its folders, in their order.
  write_file(root / "conversations/old.md", "---\nupdated: 2024-01-01T00:00:00+00:00\n---\n# Chat\n");
  write_file(root / "notes/scratch/old.md", "---\nupdated: 2024-01-02T00:00:00+00:00\n---\nplain\n");
  write_file(root / "notes/manual/old.md", "---\nupdated: 2024-01-03T00:00:00+00:00\n---\n# Manual\n");
  write_file(root / "clips/screen.png", std::string(3000, 'p'));
  write_file(root / ".gitignore", ".metadata/\n");
  ASSERT_EQ(run_shell("git -C " + sh_quote(root) + " init -q -b main && git -C " + sh_quote(root) +
                      " add conversations notes .gitignore && git -C " + sh_quote(root) +
                      " commit -q -m files"),
            0);

  // The pick moves on every second, through the candidates in folder order.
  Answers files[3];
  for (int second = 0; second < 3; ++second) {
    FixedClock later(kDashboardNow + seconds(second));
    files[second] = answers();
  }
  ASSERT_GT(files[0].heads, 200);
  ASSERT_NE(files[0].review, files[1].review);

  watcher.start(root, nullptr);
  ASSERT_TRUE(find_index_keeper(root));
  for (int second = 0; second < 3; ++second) {
    FixedClock later(kDashboardNow + seconds(second));
    const Answers index = answers();
    EXPECT_EQ(index.stats, files[second].stats);
    EXPECT_EQ(index.recent, files[second].recent);
    EXPECT_EQ(index.review, files[second].review);
    // Eight items and the one picked for review.
    EXPECT_LE(index.heads, 9) << second;
  }

  // A change the watcher saw is in the next answers, as in the files'.
  write_file(root / "plans/newest.md", "# Newest plan\n");
  set_mtime(root / "plans/newest.md", kDashboardNowSeconds + 60 * (minute + 10));
  ASSERT_TRUE(watcher.settle());
  const Answers index = answers();
  EXPECT_LE(index.heads, 9);
  watcher.stop();
  ASSERT_FALSE(find_index_keeper(root));
  const Answers after = answers();
  EXPECT_EQ(index.stats, after.stats);
  EXPECT_EQ(index.recent, after.recent);
  EXPECT_NE(index.recent.find("Newest plan"), std::string::npos);
}

}  // namespace
}  // namespace penlore
