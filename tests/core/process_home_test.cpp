#include "process_home.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "logs/crash_logs.h"
#include "sync/git/ssh_sharing.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& path, const fs::path& folder) {
  const std::string text = path.string();
  return text.rfind(folder.string() + "/", 0) == 0;
}

// Whatever a test leaves behind without a home of its own lands in the
// program's: a crash log and an ssh socket folder.
TEST(ProcessHomeTest, WhatATestWritesWithoutAHomeOfItsOwnStaysInTheProgramsHome) {
  const fs::path home = testing::process_home();
  ASSERT_STREQ(std::getenv("HOME"), home.c_str());
  EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), home.c_str());
  EXPECT_EQ(std::getenv("XDG_STATE_HOME"), nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(home.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  write_crash_log("panic", "a test's panic");
  auto logs = get_crash_logs();
  ASSERT_TRUE(logs.ok()) << logs.error();
  ASSERT_FALSE(logs->empty());
  EXPECT_TRUE(inside(crash_logs_dir(), home)) << crash_logs_dir();

  auto sockets = make_ssh_control_folder();
  ASSERT_TRUE(sockets.has_value());
  EXPECT_TRUE(inside(*sockets, home)) << *sockets;
  fs::remove_all(*sockets);
}

}  // namespace
}  // namespace penlore
