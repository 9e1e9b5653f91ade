// The sync engine's progress lines reach the installed sink (the
// application's log file) masked, as they reach standard error; the long
// steps of a sync report how far they are.
#include "sync/progress.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "temp_home.h"

namespace penlore {
namespace {

std::vector<std::string>& sunk() {
  static std::vector<std::string> lines;
  return lines;
}

TEST(SyncProgress, LinesReachTheSinkMaskedAndStandardError) {
  set_sync_line_sink([](std::string_view line) { sunk().emplace_back(line); });
  ::testing::internal::CaptureStderr();
  print_sync_line("Push failed: https://user:ghp_abcdefghijklmnopqrstuvwxyz0123456789@example.com/r.git");
  const std::string err = ::testing::internal::GetCapturedStderr();
  set_sync_line_sink(nullptr);
  print_sync_line("after the sink was taken away");

  ASSERT_EQ(sunk().size(), 1u);
  EXPECT_EQ(sunk()[0] + "\n", err);
  EXPECT_EQ(sunk()[0].rfind("[penlore] Push failed: ", 0), 0u) << sunk()[0];
  EXPECT_EQ(sunk()[0].find("ghp_abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << sunk()[0];
}

std::vector<SyncProgress>& reported() {
  static std::vector<SyncProgress> reports;
  return reports;
}

// A machine that sends 300 new notes and one that takes them in: the push
// reports sending, the pull receiving and then writing, each stage to its
// end and each whole percentage at most once in a row.
TEST(SyncProgress, ALongPushAndPullReportEachStageToItsEnd) {
  testing::TempHome home;
  testing::write_git_identity(home.path());
  const auto world = home.path() / "world";
  ASSERT_EQ(testing::run_shell("git init -q --bare -b main " + testing::sh_quote(world / "origin.git")), 0);
  for (const char* name : {"a", "b"}) {
    const auto clone = world / name;
    ASSERT_EQ(testing::run_shell("git init -q -b main " + testing::sh_quote(clone)), 0);
    ASSERT_TRUE(create_layout(clone).ok());
    ASSERT_EQ(testing::run_shell("git -C " + testing::sh_quote(clone) + " remote add origin ../origin.git"), 0);
    testing::write_repo_config(clone, "remote = \"../origin.git\"\nbranch = \"main\"\n");
  }
  for (int i = 0; i < 300; ++i) {
    testing::write_file(world / "a/notes/manual" / ("n" + std::to_string(i) + ".md"),
                        "# Note " + std::to_string(i) + "\n\nbody " + std::to_string(i * 7919) + "\n");
  }
  set_sync_progress_sink([](const SyncProgress& progress) { reported().push_back(progress); });
  auto stages_of = [&](const auto& sync) {
    reported().clear();
    sync();
    std::map<SyncStage, std::vector<SyncProgress>> stages;
    for (const SyncProgress& report : reported()) stages[report.stage].push_back(report);
    return stages;
  };
  auto sent = stages_of([&] {
    auto outcome = commit_and_sync(world / "a", "many");
    ASSERT_TRUE(outcome.ok() && outcome->pushed) << (outcome.ok() ? outcome->push_error.value_or("") : outcome.error());
  });
  auto taken = stages_of([&] {
    auto outcome = commit_and_sync(world / "b", "init: penlore");
    ASSERT_TRUE(outcome.ok() && outcome->pushed) << (outcome.ok() ? outcome->push_error.value_or("") : outcome.error());
  });
  set_sync_progress_sink(nullptr);
  EXPECT_TRUE(std::filesystem::exists(world / "b/notes/manual/n299.md"));

  struct Case {
    const char* name;
    const std::vector<SyncProgress>& reports;
    uint64_t least_total;
  };
  const Case cases[] = {{"sending", sent[SyncStage::sending], 300},
                        {"receiving", taken[SyncStage::receiving], 300},
                        {"writing", taken[SyncStage::writing], 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.reports.empty());
    EXPECT_EQ(c.reports.back().done, c.reports.back().total);
    uint64_t largest = 0;
    for (size_t i = 0; i < c.reports.size(); ++i) {
      largest = std::max(largest, c.reports[i].total);
      if (i == 0) continue;
      const SyncProgress& before = c.reports[i - 1];
      EXPECT_FALSE(before.total == c.reports[i].total &&
                   before.done * 100 / before.total == c.reports[i].done * 100 / c.reports[i].total);
    }
    EXPECT_GE(largest, c.least_total);
  }
}

}  // namespace
}  // namespace penlore
