#include "utils/home.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_home.h"

namespace penlore {
namespace {

TEST(HomeDir, UsesAbsoluteHomeVariable) {
  testing::TempHome home;
  auto dir = home_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, home.path());
}

TEST(HomeDir, FallsBackToPasswordEntryWhenHomeIsRelativeOrUnset) {
  for (const char* value : {"relative/home", ""}) {
    setenv("HOME", value, 1);
    auto dir = home_dir();
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_TRUE(dir->is_absolute()) << value;
  }
  unsetenv("HOME");
  EXPECT_TRUE(home_dir().ok());
}

}  // namespace
}  // namespace penlore
