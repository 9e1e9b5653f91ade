/*
 * Checks how a thrown value becomes the payload of a crash log, first by calling panic_payload
 * directly, then through run_guarded and the installed hook. The tests that write logs create a
 * TempHome and its data directory first, then read back through get_crash_logs and expect exactly
 * one log.
 */
#include "logs/panic_hook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "logs/crash_logs.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

TEST(PanicHook, PayloadOfThrownValues) {
  // Throws by value and reads the exception inside the handler, since std::current_exception is
  // null outside one. The literal arrives as const char* because an auto parameter decays arrays.
  auto payload_of = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return panic_payload(std::current_exception());
    }
  };
  EXPECT_EQ(payload_of(std::runtime_error("disk full")), "disk full");
  EXPECT_EQ(payload_of(std::string("owned text")), "owned text");
  EXPECT_EQ(payload_of("static text"), "static text");
  EXPECT_EQ(payload_of(42), "unknown panic payload");
  EXPECT_EQ(panic_payload(nullptr), "unknown panic payload");
}

TEST(PanicHook, GuardedThreadLeavesACrashLogAndTheProcessLivesOn) {
  TempHome home;
  fs::create_directories(home.data_dir());
  std::thread worker([] {
    // The message carries a token so that the log can be checked for its masked form, token=***,
    // and for the absence of abc123.
    run_guarded([] { throw std::runtime_error("worker failed token=abc123"); });
  });
  worker.join();

  auto logs = get_crash_logs();
  ASSERT_TRUE(logs.ok()) << logs.error();
  ASSERT_EQ(logs->size(), 1u);
  const std::string& text = logs->front().content;
  EXPECT_NE(text.find("Kind: panic\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nPANIC at "), std::string::npos) << text;
  EXPECT_NE(text.find("panic_hook_test.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPayload: worker failed token=***\n\nBacktrace:\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("abc123"), std::string::npos);
}

TEST(PanicHook, UnknownPayloadIsNamed) {
  TempHome home;
  fs::create_directories(home.data_dir());
  run_guarded([] { throw 7; });
  auto logs = get_crash_logs();
  ASSERT_TRUE(logs.ok());
  ASSERT_EQ(logs->size(), 1u);
  EXPECT_NE(logs->front().content.find("Payload: unknown panic payload\n"), std::string::npos);
}

TEST(PanicHookDeathTest, UncaughtExceptionInAThreadLogsThenRunsThePreviousHandler) {
  TempHome home;
  fs::create_directories(home.data_dir());
  // The statement dies in a child process, so the log must reach the disk to be seen by the parent
  // below. The pattern is matched against the child's stderr, where the previous handler reports
  // the exception.
  EXPECT_DEATH(
      {
        install_panic_hook();
        std::thread([] { throw std::runtime_error("thread escaped"); }).join();
      },
      "thread escaped");
  auto logs = get_crash_logs();
  ASSERT_TRUE(logs.ok()) << logs.error();
  ASSERT_EQ(logs->size(), 1u);
  const std::string& text = logs->front().content;
  EXPECT_NE(text.find("Kind: panic\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Payload: thread escaped\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Backtrace:\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(crash_logs_dir() / "latest.log"));
}

}  // namespace
}  // namespace penlore
