#include "commands/settings/desktop_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "fifo.h"
#include "log_capture.h"
#include "lib/json.h"
#include "platform/desktop_services.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

class DesktopSettingsTest : public ::testing::Test {
 protected:
  void write(const std::string& text) { testing::write_file(desktop_settings_path(), text); }

  testing::TempHome home;
};

TEST_F(DesktopSettingsTest, PathAndMissingFile) {
  EXPECT_EQ(desktop_settings_path(), home.data_dir() / ".metadata" / "desktop_settings.toml");
  const DesktopSettings s = load_desktop_settings();
  EXPECT_FALSE(s.autostart);
  EXPECT_FALSE(s.clipboard_autostart);
  EXPECT_EQ(s.proxy_mode, ProxyMode::system);
  EXPECT_EQ(s.import_file_size_limit_kb, 2048u);
  EXPECT_EQ(s.shortcuts.delete_selected, "CmdOrCtrl+Delete");
  EXPECT_FALSE(fs::exists(desktop_settings_path()));
}

TEST_F(DesktopSettingsTest, AWholeFileIsRead) {
  write("\xEF\xBB\xBF" R"(autostart = true
clipboard_autostart = false
control_copy_paste = true
proxy_mode = "custom"
proxy_url = "http://proxy:3128"
import_file_size_limit_kb = 4096
unknown = 1

[shortcuts]
global_search = "Alt+Space"
other = "x"
)");
  const DesktopSettings s = load_desktop_settings();
  EXPECT_TRUE(s.autostart);
  EXPECT_FALSE(s.clipboard_autostart);
  EXPECT_TRUE(s.control_copy_paste);
  EXPECT_EQ(s.proxy_mode, ProxyMode::custom);
  EXPECT_EQ(s.proxy_url, "http://proxy:3128");
  EXPECT_EQ(s.import_file_size_limit_kb, 4096u);
  EXPECT_EQ(s.shortcuts.global_search, "Alt+Space");
  EXPECT_EQ(s.shortcuts.app_search, "CmdOrCtrl+K");
}

// Each file either loads as a whole or gives the defaults, whose limit is
// 2048 and whose proxy mode is "system".
TEST_F(DesktopSettingsTest, LimitsAndUnusableFiles) {
  struct Case {
    const char* text;
    std::uint64_t limit;
    ProxyMode mode;
  };
  const Case cases[] = {
      {"autostart = false\nimport_file_size_limit_kb = 100\nproxy_mode = \"none\"\n", 500, ProxyMode::none},
      {"autostart = false\nimport_file_size_limit_kb = 500\n", 500, ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = 20480\n", 20480, ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = 100000\n", 20480, ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = -1\nproxy_mode = \"none\"\n", 2048, ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = 4096.0\nproxy_mode = \"none\"\n", 2048, ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = \"4096\"\n", 2048, ProxyMode::system},
      {"import_file_size_limit_kb = 4096\n", 2048, ProxyMode::system},
      {"autostart = \"true\"\nimport_file_size_limit_kb = 4096\n", 2048, ProxyMode::system},
      {"autostart = false\nproxy_mode = \"System\"\nimport_file_size_limit_kb = 4096\n", 2048, ProxyMode::system},
      {"autostart = false\nshortcuts = \"x\"\nimport_file_size_limit_kb = 4096\n", 2048, ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = 4096\n[shortcuts]\nquick_note = 1\n", 2048, ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = 4096\nshortcuts = { quick_note = \"Ctrl+Q\" }\n", 4096,
       ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = 4096\nproxy_mode = \"none\"\n[[broken\n", 2048, ProxyMode::system},
      {"", 2048, ProxyMode::system},
      {"autostart = false\nimport_file_size_limit_kb = 4096 \xFF\n", 2048, ProxyMode::system},
  };
  for (const auto& c : cases) {
    write(c.text);
    const DesktopSettings s = load_desktop_settings();
    EXPECT_EQ(s.import_file_size_limit_kb, c.limit) << c.text;
    EXPECT_EQ(s.proxy_mode, c.mode) << c.text;
  }
}

TEST_F(DesktopSettingsTest, AFolderInPlaceOfTheFileGivesDefaultsAndCannotBeSaved) {
  fs::create_directories(desktop_settings_path());
  EXPECT_EQ(load_desktop_settings().import_file_size_limit_kb, 2048u);
  Status saved = save_desktop_settings(DesktopSettings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Is a directory");
}

TEST_F(DesktopSettingsTest, OnlyAutostartStoredKeepsEveryOtherDefault) {
  write("autostart = true\n");
  EXPECT_EQ(Json(load_desktop_settings()), Json::parse(R"({"autostart": true, "clipboard_autostart": false,
      "control_copy_paste": false, "proxy_mode": "system", "proxy_url": "",
      "shortcuts": {"global_search": "CmdOrCtrl+Shift+G", "app_search": "CmdOrCtrl+K", "quick_note": "CmdOrCtrl+N",
                    "find_in_document": "CmdOrCtrl+F", "edit_selected": "CmdOrCtrl+E",
                    "delete_selected": "CmdOrCtrl+Delete"},
      "import_file_size_limit_kb": 2048})"));
}

TEST_F(DesktopSettingsTest, SavingTheDefaultsCreatesTheFoldersAndWritesEveryKeyInOrder) {
  ASSERT_FALSE(fs::exists(home.data_dir()));
  ASSERT_TRUE(save_desktop_settings(DesktopSettings{}));
  EXPECT_EQ(testing::read_file(desktop_settings_path()),
            "autostart = false\n"
            "clipboard_autostart = false\n"
            "control_copy_paste = false\n"
            "proxy_mode = \"system\"\n"
            "proxy_url = \"\"\n"
            "import_file_size_limit_kb = 2048\n"
            "\n"
            "[shortcuts]\n"
            "global_search = \"CmdOrCtrl+Shift+G\"\n"
            "app_search = \"CmdOrCtrl+K\"\n"
            "quick_note = \"CmdOrCtrl+N\"\n"
            "find_in_document = \"CmdOrCtrl+F\"\n"
            "edit_selected = \"CmdOrCtrl+E\"\n"
            "delete_selected = \"CmdOrCtrl+Delete\"\n");
}

// Every field away from its default, texts that need escaping among them;
// what is written reads back the same, and the values are stored unchecked.
TEST_F(DesktopSettingsTest, EveryFieldIsWrittenAsGivenAndReadsBack) {
  write("autostart = false\nunknown = 1\n[shortcuts]\nother = \"x\"\n");
  DesktopSettings s;
  s.autostart = true;
  s.clipboard_autostart = true;
  s.control_copy_paste = true;
  s.proxy_mode = ProxyMode::custom;
  s.proxy_url = "http://user:p\"w\\d@proxy:3128";
  s.import_file_size_limit_kb = 20480;
  s.shortcuts = {"Alt+F1", "Ctrl+\\", "Shift+Nope", "  F3 ", "Super+\xE4\xB8\xAD", ""};
  ASSERT_TRUE(save_desktop_settings(s));
  EXPECT_EQ(testing::read_file(desktop_settings_path()),
            "autostart = true\n"
            "clipboard_autostart = true\n"
            "control_copy_paste = true\n"
            "proxy_mode = \"custom\"\n"
            "proxy_url = \"http://user:p\\\"w\\\\d@proxy:3128\"\n"
            "import_file_size_limit_kb = 20480\n"
            "\n"
            "[shortcuts]\n"
            "global_search = \"Alt+F1\"\n"
            "app_search = \"Ctrl+\\\\\"\n"
            "quick_note = \"Shift+Nope\"\n"
            "find_in_document = \"  F3 \"\n"
            "edit_selected = \"Super+\xE4\xB8\xAD\"\n"
            "delete_selected = \"\"\n");
  EXPECT_EQ(Json(load_desktop_settings()), Json(s));

  s.proxy_mode = ProxyMode::none;
  s.import_file_size_limit_kb = 7;
  ASSERT_TRUE(save_desktop_settings(s));
  EXPECT_NE(testing::read_file(desktop_settings_path()).find("proxy_mode = \"none\"\n"), std::string::npos);
  EXPECT_NE(testing::read_file(desktop_settings_path()).find("import_file_size_limit_kb = 7\n"), std::string::npos);
  EXPECT_EQ(load_desktop_settings().import_file_size_limit_kb, 500u);
}

class SettingsNotifier : public Notifier {
 public:
  Status show(const std::string& title, const std::optional<std::string>& body) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(title + ": " + body.value_or(""));
    return ok_status();
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

std::vector<fs::path> kept_copies() {
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(desktop_settings_path().parent_path())) {
    if (entry.path().filename().string().starts_with("desktop_settings.toml.unreadable-"))
      copies.push_back(entry.path());
  }
  return copies;
}

// Something other than a file in the settings file's place is not waited on
// or read whole: the start and the settings page go on with the defaults.
TEST_F(DesktopSettingsTest, AFifoOrADeviceGivesTheDefaultsAtOnce) {
  fs::create_directories(desktop_settings_path().parent_path());
  testing::make_fifo(desktop_settings_path());
  const SettingsRead read = testing::returns_promptly(desktop_settings_path(), [] { return read_desktop_settings(); });
  EXPECT_EQ(read.unusable, "Not a file");
  EXPECT_FALSE(read.settings.autostart);
  fs::remove(desktop_settings_path());

  fs::create_symlink("/dev/zero", desktop_settings_path());
  EXPECT_EQ(read_desktop_settings().unusable, "Not a file");
  fs::remove(desktop_settings_path());
  write("autostart = true\n" + std::string(70 * 1024, '#') + "\n");
  EXPECT_EQ(read_desktop_settings().unusable, "File too large: 71698 bytes (max 65536 bytes)");
  fs::remove(desktop_settings_path());
  EXPECT_EQ(read_desktop_settings().unusable, std::nullopt);
}

// A settings write killed midway leaves its temporary file: the first read
// of the next process removes those of writers that are gone, and leaves a
// running writer's alone.
TEST_F(DesktopSettingsTest, TemporaryFilesOfKilledWritersGoAtTheFirstRead) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const fs::path folder = desktop_settings_path().parent_path();
  const fs::path dead = folder / (".desktop_settings.toml.tmp-" + std::to_string(child) + "-0");
  const fs::path running = folder / (".desktop_settings.toml.tmp-" + std::to_string(::getpid()) + "-0");
  testing::write_file(dead, "autostart = true\n");
  testing::write_file(running, "autostart = true\n");
  write("autostart = true\n");
  EXPECT_TRUE(load_desktop_settings().autostart);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(running));
}

// A broken proxy_url line with a password in it: the notification and the
// log say which line could not be read, never what it holds.
TEST_F(DesktopSettingsTest, ABrokenProxyLineLeavesNoTraceOfItsPassword) {
  SettingsNotifier notifier;
  set_desktop_services(DesktopServices{&notifier});
  const std::string secret = "Pa55-w0rd-zq8m";
  testing::LogCapture log;
  int variant = 0;
  for (const std::string& line :
       {"proxy_url = http://me:" + secret + "@proxy:8080", "proxy_url = \"http://me:" + secret + "@proxy",
        "proxy_url \"socks5://" + secret + "@proxy:1080\""}) {
    write("proxy_mode = \"custom\"\n" + line + "\n# " + std::to_string(++variant) + "\n");
    EXPECT_EQ(load_desktop_settings().proxy_mode, ProxyMode::system);
  }
  auto shown = notifier.shown();
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& text : shown) {
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_NE(text.find("line 2"), std::string::npos) << text;
  }
  EXPECT_EQ(log.text().find(secret), std::string::npos) << log.text();
}

// A bad line makes every setting fall back to its default, and the next
// change would write the defaults over the file: the user is told once, and
// the file is kept beside before it is replaced.
TEST_F(DesktopSettingsTest, AnUnreadableFileIsReportedOnceAndKeptBesideBeforeItIsReplaced) {
  SettingsNotifier notifier;
  set_desktop_services(DesktopServices{&notifier});
  const std::string bad = "autostart = true\nproxy_mode = \"custom\"\nproxy_url = \"http://p:1\"\noops\n";
  write(bad);
  EXPECT_FALSE(load_desktop_settings().autostart);
  EXPECT_FALSE(load_desktop_settings().autostart);
  auto shown = notifier.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with("Settings could not be read: desktop_settings.toml: not valid TOML: "))
      << shown[0];
  auto copies = kept_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(shown[0].find("a copy of it was kept as " + copies[0].filename().string()), std::string::npos);

  DesktopSettings changed;
  changed.control_copy_paste = true;
  ASSERT_TRUE(save_desktop_settings(changed));
  EXPECT_TRUE(load_desktop_settings().control_copy_paste);
  EXPECT_EQ(testing::read_file(copies[0]), bad);
  EXPECT_EQ(notifier.shown().size(), 1u);

  // Broken again by hand, in another way: told again, kept again; a save
  // without a load before it reports it too.
  write("autostart = 1\n");
  ASSERT_TRUE(save_desktop_settings(changed));
  shown = notifier.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].find("a setting is missing or holds a value of the wrong kind"), std::string::npos);
  EXPECT_EQ(kept_copies().size(), 2u);
  set_desktop_services(DesktopServices{});
}

}  // namespace
}  // namespace penlore
