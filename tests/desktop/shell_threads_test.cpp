/*
 * Runs the tray's sync and capture work with a recording emitter: each test spawns the work, waits
 * until two events have arrived, then checks the payload of the closing one.
 */
#include "shell_threads.h"

#include <gtest/gtest.h>

#include "temp_home.h"

namespace penlore {
namespace {

using namespace std::chrono_literals;

TEST(ShellThreads, TrayWorkWithoutADataDirectoryEndsWithTheRefusal) {
  testing::TempHome home;
  for (auto spawn : {spawn_tray_sync, spawn_tray_capture}) {
    auto emitter = std::make_shared<RecordingEmitter>();
    spawn(emitter);
    // An ASSERT, because events[1] below may only be read once both events are in.
    ASSERT_TRUE(emitter->wait_for_count(2, 10s));
    auto events = emitter->events();
    EXPECT_EQ(events[0].name, "git-sync-start");
    EXPECT_TRUE(events[0].payload.is_null());
    EXPECT_EQ(events[1].name, "git-sync-end");
    EXPECT_EQ(events[1].payload, Json({{"ok", false}, {"message", "Penlore not initialized"}}));
  }
}

TEST(ShellThreads, TrayCaptureCountsNewAndUpdatedSessions) {
  testing::TempHome home;
  // The config file and the repository let the capture succeed; with no sessions in the temporary
  // home, both counts stay 0.
  testing::write_file(home.data_dir() / ".metadata" / "config.toml", "lang = \"en\"\n");
  ASSERT_EQ(testing::run_shell("git init -q '" + home.data_dir().string() + "'"), 0);
  auto emitter = std::make_shared<RecordingEmitter>();
  spawn_tray_capture(emitter);
  ASSERT_TRUE(emitter->wait_for_count(2, 20s));
  EXPECT_EQ(emitter->events()[1].payload, Json({{"ok", true}, {"message", "0 new, 0 updated"}}));
}

}  // namespace
}  // namespace penlore
