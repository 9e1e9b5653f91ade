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

  // An entry that starts this program is left as it is, whatever else it
  // holds (an earlier version's, without an icon).
  const std::string earlier = "[Desktop Entry]\nType=Application\nName=Penlore\nExec=\"/usr/bin/penlore-desktop\" --hidden\n";
  testing::write_file(entry, earlier);
  EXPECT_FALSE(*new_place.refresh());
  EXPECT_EQ(testing::read_file(entry), earlier);

  // Something other than a file there is reported, not waited on.
  fs::remove(entry);
  ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
  EXPECT_FALSE(new_place.refresh());
}

// The desktop's own session settings turn an entry off in the user's copy;
// that choice is the user's: it reads as off, and an entry rewritten for a
// moved program keeps it, while an entry of this program is not touched.
TEST_F(XdgAutostartTest, AnEntryTheDesktopTurnedOffStaysOff) {
  const fs::path entry = home.path() / ".config/autostart/penlore.desktop";
  XdgAutostart here("/usr/bin/penlore-desktop", {"--hidden"});
  const std::string moved_exec = "Exec=\"/home/me/build/desktop/penlore\" --hidden\n";
  const std::string this_exec = "Exec=\"/usr/bin/penlore-desktop\" --hidden\n";
  struct Case {
    std::string keys;       // what the desktop wrote
    std::string kept;       // what a rewrite keeps of it
  };
  const Case cases[] = {
      {"X-GNOME-Autostart-enabled=false\n", "X-GNOME-Autostart-enabled=false\n"},
      {"X-GNOME-Autostart-enabled = false\n", "X-GNOME-Autostart-enabled=false\n"},
      {"Hidden=true\n", "X-GNOME-Autostart-enabled=true\nHidden=true\n"},
      {"Hidden=true\nX-GNOME-Autostart-enabled=false\n", "X-GNOME-Autostart-enabled=false\nHidden=true\n"},
  };
  for (const auto& c : cases) {
    const std::string mine = "[Desktop Entry]\nType=Application\nName=Penlore\n" + this_exec +
                             "Icon=penlore-desktop\nTerminal=false\n" + c.keys;
    testing::write_file(entry, mine);
    EXPECT_FALSE(*here.is_enabled()) << c.keys;
    EXPECT_FALSE(*here.refresh()) << c.keys;
    EXPECT_EQ(testing::read_file(entry), mine) << c.keys;

    testing::write_file(entry, "[Desktop Entry]\nType=Application\nName=Penlore\n" + moved_exec + c.keys);
    EXPECT_TRUE(*here.refresh()) << c.keys;
    EXPECT_EQ(testing::read_file(entry), "[Desktop Entry]\nType=Application\nName=Penlore\n" + this_exec +
                                             "Icon=penlore-desktop\nTerminal=false\n" + c.kept)
        << c.keys;
    EXPECT_FALSE(*here.is_enabled()) << c.keys;
  }
  // Keys of another group, or saying "on", turn nothing off.
  testing::write_file(entry, "[Desktop Entry]\n" + this_exec + "Hidden=false\nX-GNOME-Autostart-enabled=true\n"
                             "[Desktop Action x]\nHidden=true\n");
  EXPECT_TRUE(*here.is_enabled());
  // Turning it on in Penlore writes an entry that is on.
  ASSERT_TRUE(here.enable());
  EXPECT_TRUE(*here.is_enabled());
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
