#include "commands/dashboard/activity.h"

#include <gtest/gtest.h>

#include <chrono>

#include "command_call.h"
#include "index_fixture.h"
#include "lib/clock.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::command_result;
using testing::set_mtime;
using testing::TempHome;
using testing::write_file;

// 2024-06-10T12:00:00Z
const TimePoint kNow = sys_days{year{2024} / 6 / 10} + hours(12);
constexpr int64_t kNowSeconds = 1718020800;

std::string updated_note(const std::string& stamp, const std::string& body = "# Note\n") {
  return "---\nupdated: " + stamp + "\n---\n\n" + body;
}

class ActivityTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZ", "UTC", 1); }
  TempHome home;
  const fs::path root = home.data_dir();
};

TEST_F(ActivityTest, NoDataDirectoryGivesEmptyAnswers) {
  EXPECT_EQ(json_text(command_result("get_recent_activity")), "[]");
  EXPECT_EQ(json_text(command_result("get_review_item")), "null");
}

TEST_F(ActivityTest, RecentActivityKeepsTheNewestEightAcrossItsFolders) {
  const char* folders[] = {"conversations", "notes/scratch", "notes/manual", "clips", "plans"};
  // 20 files, four per folder, each a minute apart; other folders are not
  // looked at.
  int minute = 0;
  for (int i = 0; i < 4; ++i) {
    for (const char* folder : folders) {
      const fs::path file = root / folder / ("n" + std::to_string(minute) + ".md");
      write_file(file, "# Item " + std::to_string(minute) + "\n");
      set_mtime(file, kNowSeconds + 60 * minute++);
    }
  }
  // A link to a note is an item of its own; the folder it links is not
  // entered.
  write_file(root / "elsewhere/linked.md", "# Linked\n");
  set_mtime(root / "elsewhere/linked.md", kNowSeconds + 60 * 30);
  fs::create_symlink(root / "elsewhere/linked.md", root / "notes/manual/link.md");
  fs::create_directory_symlink(root / "elsewhere", root / "notes/scratch/linked-folder");
  // A folder is no item, whatever its name.
  fs::create_directories(root / "notes/manual/folder.md");
  write_file(root / "imports/newest.md", "# Not listed\n");
  write_file(root / "notes/manual/newest.MD", "# Not Markdown by its extension\n");
  set_mtime(root / "imports/newest.md", kNowSeconds + 100000);
  set_mtime(root / "notes/manual/newest.MD", kNowSeconds + 100000);

  Json items = command_result("get_recent_activity");
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(json_text(items[0]),
            R"({"name":"Linked","path":"notes/manual/link.md","category":"manual",)"
            R"("modified":"2024-06-10T12:30:00+00:00","modified_ts":1718022600000})");
  items.erase(items.begin());
  for (int i = 0; i < 7; ++i) EXPECT_EQ(items[i]["name"], "Item " + std::to_string(19 - i)) << i;
  // Minute 19 is in "plans", 18 in "clips", and so on through the folders.
  EXPECT_EQ(json_text(items[0]),
            R"({"name":"Item 19","path":"plans/n19.md","category":"plan",)"
            R"("modified":"2024-06-10T12:19:00+00:00","modified_ts":1718021940000})");
  EXPECT_EQ(items[1]["category"], "clip");
  EXPECT_EQ(items[2]["category"], "manual");
  EXPECT_EQ(items[3]["category"], "scratch");
  EXPECT_EQ(items[4]["category"], "conversation");
}

TEST_F(ActivityTest, RecentActivityOfAnEmptyDataDirectory) {
  fs::create_directories(root / "notes/manual");
  EXPECT_EQ(json_text(command_result("get_recent_activity")), "[]");
}

TEST_F(ActivityTest, ItemTitles) {
  struct Case {
    const char* rel_path;
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"notes/manual/a.md", "---\ntitle: From Front Matter\n---\n# Heading\n", "From Front Matter"},
      {"notes/manual/a.md", "---\ntitle: \"\"\n---\n# Heading\n", "Heading"},
      {"notes/manual/a.md", "intro\n# # Doubled\n", "# Doubled"},
      {"notes/manual/a.md", "# \t Spaced \r\nbody\n", "Spaced"},
      // Not headings: no blank after the hash sign, or indented.
      {"notes/manual/plain-note.md", "#Tag\n # indented\nbody line\n", "plain-note"},
      // An empty first heading does not look further.
      {"notes/manual/empty-heading.md", "#  \n# Later\nbody\n", "empty-heading"},
      // Scratch notes are named by their date: their first body lines name them.
      {"notes/scratch/2024-06-01-001.md",
       "---\ndate: 2024-06-01\n---\n\n  one  \n\n![img](x.png)\n#tag\ntwo\nthree\nfour\n",
       "one\ntwo\nthree"},
      {"notes/scratch/2024-06-01-002.md", "---\ndate: 2024-06-01\n---\n\n", "2024-06-01-002"},
      // Text clips are named by their text.
      {"clips/2024-06-01/10-00-00.md", "---\nsource: clipboard\n---\ncopied words\n", "copied words"},
      {"clips/2024-06-01/10-00-00.md", "copied words\n", "copied words"},
      // Screenshot clips fall through to the date rule.
      {"clips/2024-06-01/10-00-00.md", "---\nsource: clipboard-image\n---\nscreenshot text\n",
       "10-00-00"},
      {"clips/2024-06-01/2024-06-01-shot.md", "---\nsource: clipboard-image\n---\nscreenshot text\n",
       "screenshot text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive_item_title(root / c.rel_path, c.rel_path, c.text), c.name) << c.text;
  }
  const std::string long_line(250, 'x');
  EXPECT_EQ(derive_item_title(root / "notes/scratch/2024-06-01-003.md", "notes/scratch/2024-06-01-003.md",
                              long_line),
            std::string(200, 'x'));
}

TEST_F(ActivityTest, ReviewAgeBoundary) {
  const int64_t week_ms = 7LL * 24 * 3600 * 1000;
  const int64_t now_ms = kNowSeconds * 1000;
  struct Case {
    int64_t modified_ts;
    bool old_enough;
  };
  const Case cases[] = {
      {now_ms - week_ms, true},
      {now_ms - week_ms - 1, true},
      {now_ms - week_ms + 1, false},  // 604799.999 s is still too young
      {now_ms - week_ms + 1000, false},
      {now_ms, false},
      {now_ms + 1000, false},  // in the future
      {-5, true},              // before the epoch counts as the epoch
  };
  for (const auto& c : cases) {
    EXPECT_EQ(old_enough_for_review(c.modified_ts, kNow), c.old_enough) << c.modified_ts;
  }
}

TEST_F(ActivityTest, ReviewItemThroughTheCommandWithASetClock) {
  FixedClock clock(kNow);
  // Exactly a week old, a second too young, in the future, and a plan (not
  // a review folder).
  write_file(root / "notes/manual/week.md", updated_note("2024-06-03T12:00:00+00:00", "# Week\n"));
  write_file(root / "notes/manual/young.md", updated_note("2024-06-03T12:00:01+00:00"));
  write_file(root / "notes/scratch/future.md", updated_note("2030-01-01T00:00:00+00:00"));
  write_file(root / "plans/old-plan.md", updated_note("2020-01-01T00:00:00+00:00"));

  EXPECT_EQ(json_text(command_result("get_review_item")),
            R"({"name":"Week","path":"notes/manual/week.md","category":"manual",)"
            R"("modified":"2024-06-03T12:00:00+00:00","modified_ts":1717416000000})");
}

TEST_F(ActivityTest, ReviewPickMovesOnEverySecondInScanOrder) {
  write_file(root / "conversations/c.md", updated_note("2024-01-01T00:00:00+00:00", "# Chat\n"));
  write_file(root / "notes/scratch/s.md", updated_note("2024-01-02T00:00:00+00:00", "# Scratch\n"));
  // kNowSeconds is even: the first candidate in scan order, then the second.
  const char* expected[] = {"Chat", "Scratch", "Chat"};
  for (int i = 0; i < 3; ++i) {
    FixedClock clock(kNow + seconds(i));
    EXPECT_EQ(command_result("get_review_item")["name"], expected[i]) << i;
  }
}

TEST_F(ActivityTest, NoReviewCandidateAnswersNull) {
  FixedClock clock(kNow);
  write_file(root / "notes/manual/fresh.md", updated_note("2024-06-09T00:00:00+00:00"));
  auto answer = testing::call_command("get_review_item");
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
}

}  // namespace
}  // namespace penlore
