/*
 * Checks how the home folder is found and how paths are written relative to it. An absolute HOME
 * is taken as it is, and any other falls back to the user's password entry. Paths below the home
 * are shortened to start with a tilde.
 */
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
  // The loop leaves HOME set but empty, so a missing variable is a case of its own.
  unsetenv("HOME");
  EXPECT_TRUE(home_dir().ok());
}

// A path is named from the home folder only where it lies below it.
TEST(HomeRelativeText, NamesAPathBelowTheHomeFromIt) {
  testing::TempHome home;
  const std::filesystem::path h = home.path();
  // The home itself stays in full, and so does a sibling whose name merely begins with the home's.
  const struct {
    std::filesystem::path path;
    std::string text;
  } cases[] = {
      {h / ".penlore", "~/.penlore"},
      {h / ".penlore/notes/../notes", "~/.penlore/notes"},
      {h, h.string()},
      {h.parent_path() / (h.filename().string() + "-other") / ".penlore",
       (h.parent_path() / (h.filename().string() + "-other") / ".penlore").string()},
      {h / "../elsewhere", (h / "../elsewhere").string()},
      {"/tmp/data", "/tmp/data"},
  };
  for (const auto& c : cases) EXPECT_EQ(home_relative_text(c.path), c.text) << c.path;
}

}  // namespace
}  // namespace penlore
