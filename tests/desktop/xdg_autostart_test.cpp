#include "platform/xdg_autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("XDG_CONFIG_HOME"); }
  testing::TempHome home;
};

TEST_F(XdgAutostartTest, EntryWrittenAndRemovedInTheConfigFolder) {
  XdgAutostart autostart("/opt/my apps/pen\"lore", {"--hidden"});
  const fs::path entry = home.path() / ".config/autostart/penlore.desktop";
  EXPECT_FALSE(*autostart.is_enabled());

  ASSERT_TRUE(autostart.enable());
  EXPECT_TRUE(*autostart.is_enabled());
  EXPECT_EQ(testing::read_file(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Penlore\n"
            "Exec=\"/opt/my apps/pen\\\\\"lore\" --hidden\n"
            "Icon=penlore-desktop\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");

  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(*autostart.is_enabled());
  EXPECT_TRUE(autostart.disable());
}

TEST_F(XdgAutostartTest, AnEntryOfAMovedProgramIsRewrittenAtStart) {
  const fs::path entry = home.path() / ".config/autostart/penlore.desktop";
  XdgAutostart old_place("/home/me/build/desktop/penlore", {"--hidden"});
  XdgAutostart new_place("/usr/bin/penlore-desktop", {"--hidden"});

  // Off: nothing is written.
  EXPECT_FALSE(*new_place.refresh());
  EXPECT_FALSE(fs::exists(entry));

  ASSERT_TRUE(old_place.enable());
  EXPECT_TRUE(*new_place.refresh());
  const std::string text = testing::read_file(entry);
  EXPECT_NE(text.find("Exec=\"/usr/bin/penlore-desktop\" --hidden\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Icon=penlore-desktop\n"), std::string::npos) << text;
  // Already right: left alone.
  EXPECT_FALSE(*new_place.refresh());

  // An entry of an earlier version (no icon) is brought up to date too.
  testing::write_file(entry, "[Desktop Entry]\nType=Application\nName=Penlore\nExec=\"/usr/bin/penlore-desktop\" --hidden\n");
  EXPECT_TRUE(*new_place.refresh());
  EXPECT_EQ(testing::read_file(entry), text);

  // Something other than a file there is reported, not waited on.
  fs::remove(entry);
  ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
  EXPECT_FALSE(new_place.refresh());
}

TEST_F(XdgAutostartTest, ConfigHomeFromTheEnvironmentWhenAbsolute) {
  setenv("XDG_CONFIG_HOME", (home.path() / "cfg").c_str(), 1);
  EXPECT_EQ(*xdg_autostart_dir(), home.path() / "cfg/autostart");
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(*xdg_autostart_dir(), home.path() / ".config/autostart");
}

TEST_F(XdgAutostartTest, ExecQuotesByTheDesktopEntryRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/penlore", "\"/usr/bin/penlore\" --hidden"},
      {"/opt/a b/penlore", "\"/opt/a b/penlore\" --hidden"},
      {"/opt/it's/pen\"lore", "\"/opt/it's/pen\\\\\"lore\" --hidden"},
      {"/opt/$HOME/`x`/a\\b", "\"/opt/\\\\$HOME/\\\\`x\\\\`/a\\\\\\\\b\" --hidden"},
      {"/opt/100%/penlore", "\"/opt/100%%/penlore\" --hidden"},
      {"/opt/line\nbreak", "\"/opt/line\\nbreak\" --hidden"},
  };
  for (const auto& [program, exec] : cases) EXPECT_EQ(desktop_entry_exec(program, {"--hidden"}), exec) << program;
  EXPECT_EQ(desktop_entry_exec("/p", {"a b", ""}), "\"/p\" \"a b\" \"\"");
}

TEST_F(XdgAutostartTest, AFileInPlaceOfTheFolderFailsTheEnable) {
  testing::write_file(home.path() / ".config/autostart", "not a folder");
  XdgAutostart autostart("/usr/bin/penlore", {"--hidden"});
  Status enabled = autostart.enable();
  ASSERT_FALSE(enabled);
  EXPECT_FALSE(enabled.error().empty());
}

}  // namespace
}  // namespace penlore
