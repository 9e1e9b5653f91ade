// The sync engine's progress lines reach the installed sink (the
// application's log file) masked, as they reach standard error.
#include "sync/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace penlore
