// The settings page's commands through the dispatcher, with the settings file
// and the start-at-login entry as real files in a temporary HOME.
#include "commands/settings/settings_commands.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "command_call.h"
#include "platform/desktop_services.h"
#include "platform/xdg_autostart.h"
#include "temp_home.h"
#include "utils/child_environment.h"
#include "utils/process.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::call_command;
using testing::command_error;
using testing::command_result;

// Gives every test a fresh temporary HOME and installs a real XdgAutostart as the start-at-login
// service, so the commands work on real files that the tests then read back. The services record
// points at a member of this fixture, which is why TearDown installs an empty record before the
// members are destroyed.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // entry() expects the autostart folder under HOME's .config, and this variable would move it.
    // One test below also points the variable at a plain file, and that setting would otherwise
    // last into the next test of the same process.
    unsetenv("XDG_CONFIG_HOME");
    services.start_at_login = &autostart;
    set_desktop_services(services);
  }
  void TearDown() override { set_desktop_services(DesktopServices{}); }

  // Built from HOME alone, so it keeps naming the same file after a test changes XDG_CONFIG_HOME.
  fs::path entry() const { return home.path() / ".config" / "autostart" / "penlore.desktop"; }
  std::string settings_text() const { return testing::read_file(desktop_settings_path()); }

  // Declared first, so the temporary HOME is in place before the other members are built and goes
  // away after them.
  testing::TempHome home;
  // The space in the program path is deliberate: the Exec line has to quote the path, while the
  // plain argument after it stays unquoted.
  XdgAutostart autostart{"/opt/pen lore/penlore", {"--hidden"}};
  DesktopServices services;
};

TEST_F(SettingsCommandsTest, GetSettingsIsTheWholeRecordInOrderWithAutostartFromTheEntry) {
  // No settings file exists yet, so this record is made of the defaults alone.
  const Json defaults = command_result("get_settings");
  // Comparing the text and not the parsed value makes the order of the keys part of the check.
  EXPECT_EQ(
      json_text(defaults),
      R"({"autostart":false,"clipboard_autostart":false,"control_copy_paste":false,"proxy_mode":"system",)"
      R"("proxy_url":"","shortcuts":{"global_search":"CmdOrCtrl+Shift+G","app_search":"CmdOrCtrl+K",)"
      R"("quick_note":"CmdOrCtrl+N","find_in_document":"CmdOrCtrl+F","edit_selected":"CmdOrCtrl+E",)"
      R"("delete_selected":"CmdOrCtrl+Delete"},"import_file_size_limit_kb":2048})");
  // Reading the settings must not create the file as a side effect.
  EXPECT_FALSE(fs::exists(desktop_settings_path()));

  // The entry, not the stored flag, answers.
  testing::write_file(entry(), "[Desktop Entry]\n");
  // A bare section header is enough content here: the entry being there turns the answer to true
  // while nothing has been stored.
  EXPECT_EQ(command_result("get_settings")["autostart"], true);
  fs::remove(entry());
  DesktopSettings stored;
  stored.autostart = true;
  ASSERT_TRUE(save_desktop_settings(stored));
  // The opposite disagreement: the stored flag is true but the entry has been removed, and the
  // entry wins.
  EXPECT_EQ(command_result("get_settings")["autostart"], false);

  // Without a readable entry the stored flag stands.
  set_desktop_services(DesktopServices{});
  // The flag saved as true above is still in the file, which also shows that the false answer
  // before it was not written back.
  EXPECT_EQ(command_result("get_settings")["autostart"], true);
}

TEST_F(SettingsCommandsTest, EachSetterStoresItsFieldAndAnswersItsText) {
  // The pointer to member lets one loop check a different field of the loaded record for each
  // command.
  struct Case {
    const char* command;
    bool enabled;
    const char* answer;
    bool DesktopSettings::*field;
  };
  // Each flag is switched on and then off. The off row therefore starts from a stored true and
  // cannot pass merely because false is the default.
  const Case cases[] = {
      {"set_autostart", true, "Auto-start enabled", &DesktopSettings::autostart},
      {"set_autostart", false, "Auto-start disabled", &DesktopSettings::autostart},
      {"set_clipboard_autostart", true, "Clipboard auto-start enabled",
       &DesktopSettings::clipboard_autostart},
      {"set_clipboard_autostart", false, "Clipboard auto-start disabled",
       &DesktopSettings::clipboard_autostart},
      {"set_control_copy_paste", true, "Control copy/paste enabled",
       &DesktopSettings::control_copy_paste},
      {"set_control_copy_paste", false, "Control copy/paste disabled",
       &DesktopSettings::control_copy_paste},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_result(c.command, {{"enabled", c.enabled}}), c.answer) << c.command;
    // Loads the record again from disk, so an answer without a save behind it fails here.
    EXPECT_EQ(load_desktop_settings().*c.field, c.enabled) << c.command;
  }
  // One field per call: the others stayed as the earlier calls left them.
  EXPECT_EQ(load_desktop_settings().proxy_mode, ProxyMode::system);
  // A mistyped flag never reaches the body.
  EXPECT_FALSE(call_command("set_control_copy_paste", {{"enabled", "yes"}}).ok);
  EXPECT_FALSE(load_desktop_settings().control_copy_paste);
}

TEST_F(SettingsCommandsTest, StartAtLoginEntryChangesFirstAndItsFailureStoresNothing) {
  EXPECT_EQ(command_result("set_autostart", {{"enabled", true}}), "Auto-start enabled");
  // The entry is read as text because its Exec line is what the desktop runs at login: the path
  // with a space must be in quotes, with the argument following outside them.
  const std::string text = testing::read_file(entry());
  EXPECT_NE(text.find("Exec=\"/opt/pen lore/penlore\" --hidden\n"), std::string::npos) << text;
  EXPECT_TRUE(load_desktop_settings().autostart);

  EXPECT_EQ(command_result("set_autostart", {{"enabled", false}}), "Auto-start disabled");
  // Switching off removes the file itself; it does not leave an entry marked as disabled.
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(load_desktop_settings().autostart);

  // A file where the configuration folder should be: the entry cannot be
  // written, the operating system's text is the answer, the flag stays.
  const std::string before = settings_text();
  testing::write_file(home.path() / "config-file", "");
  // Any folder looked for below a regular file fails with ENOTDIR, which is the text expected
  // next. The flag is false at this point, so a stored true would show up as a changed file.
  setenv("XDG_CONFIG_HOME", (home.path() / "config-file").c_str(), 1);
  EXPECT_EQ(command_error("set_autostart", {{"enabled", true}}), "Not a directory");
  // The settings path is worked out again here, with XDG_CONFIG_HOME already changed, so the match
  // also relies on that variable not moving the settings file.
  EXPECT_EQ(settings_text(), before);
}

TEST_F(SettingsCommandsTest, ImportLimitIsStoredWithinItsBounds) {
  // The bounds are 500 and 20480, both inclusive, and the rows sit on and just beside them: 499 is
  // raised to 500 and 20481 is lowered to 20480. The largest 64-bit value must be lowered as well,
  // which fails if the number passes through a signed or narrower type on the way.
  const std::pair<Json, std::uint64_t> cases[] = {
      {0, 500},
      {499, 500},
      {500, 500},
      {2048, 2048},
      {20480, 20480},
      {20481, 20480},
      {Json(std::uint64_t(18446744073709551615u)), 20480},
  };
  for (const auto& [kb, stored] : cases) {
    // A size outside the bounds is still answered with "ok"; the caller learns the adjusted value
    // only by reading the settings again.
    EXPECT_EQ(command_result("set_import_file_size_limit_kb", {{"kb", kb}}), "ok") << kb;
    EXPECT_EQ(load_desktop_settings().import_file_size_limit_kb, stored) << kb;
  }
  // Negative and fractional sizes never reach the body.
  for (Json kb : {Json(-1), Json(2048.5), Json("2048")}) {
    // The last row above left 20480 stored. A -1 wrapped to unsigned would be lowered to that same
    // number, so the refusal itself is the check that tells the two apart.
    EXPECT_FALSE(call_command("set_import_file_size_limit_kb", {{"kb", kb}}).ok) << kb;
    EXPECT_EQ(load_desktop_settings().import_file_size_limit_kb, 20480u) << kb;
  }
}

TEST_F(SettingsCommandsTest, ProxyModesAndUrlChecks) {
  // One row is a single set_proxy call on default settings. A refused row therefore expects the
  // system mode, the default that was there before the call.
  struct Case {
    const char* mode;
    std::string url;
    const char* answer;  // "ok" or the error
    ProxyMode stored;
  };
  const Case cases[] = {
      {"custom", "http://proxy.example.com:3128", "ok", ProxyMode::custom},
      {"Custom", "http://proxy.example.com:3128", "ok", ProxyMode::system},
      {"custom", "", "ok", ProxyMode::custom},
      {"custom", "proxy.local:3128",
       "Invalid proxy URL: the scheme must be http, https, socks4, socks4a, socks5 or socks5h, not "
       "proxy.local",
       ProxyMode::system},
      {"custom", "javascript:alert(1)",
       "Invalid proxy URL: the scheme must be http, https, socks4, socks4a, socks5 or socks5h, not "
       "javascript",
       ProxyMode::system},
      {"custom", "ftp://proxy:21",
       "Invalid proxy URL: the scheme must be http, https, socks4, socks4a, socks5 or socks5h, not ftp",
       ProxyMode::system},
      {"custom", "socks5://", "Invalid proxy URL: empty host", ProxyMode::system},
      {"custom", "http://" + std::string(100000, 'a') + ":3128",
       "Invalid proxy URL: longer than 2048 bytes", ProxyMode::system},
      {"none", std::string(2049, 'a'), "Invalid proxy URL: longer than 2048 bytes", ProxyMode::system},
      {"custom", "socks5://[::1]:1080", "ok", ProxyMode::custom},
      {"custom", "SOCKS5H://proxy:1080", "ok", ProxyMode::custom},
      {"custom", "socks4a://proxy:1080", "ok", ProxyMode::custom},
      {"custom", "socks4://proxy", "ok", ProxyMode::custom},
      {"custom", "https://user:pw@proxy.example:8443", "ok", ProxyMode::custom},
      {"custom", "127.0.0.1:8080", "Invalid proxy URL: relative URL without a base",
       ProxyMode::system},
      {"custom", "http://proxy:65536", "Invalid proxy URL: invalid port number", ProxyMode::system},
      {"custom", "http://", "Invalid proxy URL: empty host", ProxyMode::system},
      {"custom", "http://[::1", "Invalid proxy URL: invalid IPv6 address", ProxyMode::system},
      {"custom", "http://1.2.3.999", "Invalid proxy URL: invalid IPv4 address", ProxyMode::system},
      {"custom", "http://a<b", "Invalid proxy URL: invalid domain character", ProxyMode::system},
      {"custom", std::string("http://proxy\0.example:80", 24),
       "Invalid proxy URL: control characters are not allowed", ProxyMode::system},
      {"none", "not a url at all", "ok", ProxyMode::none},
      {"", "", "ok", ProxyMode::system},
  };
  for (const Case& c : cases) {
    // A refused URL leaves an earlier choice in place.
    ASSERT_TRUE(save_desktop_settings(DesktopSettings{}));
    // Taken after the reset, so it is the exact text that a refused call has to leave behind.
    const std::string before = settings_text();
    testing::CommandAnswer answer = call_command("set_proxy", {{"mode", c.mode}, {"url", c.url}});
    EXPECT_EQ(answer.value, c.answer) << c.mode << " " << c.url;
    const DesktopSettings stored = load_desktop_settings();
    EXPECT_EQ(stored.proxy_mode, c.stored) << c.url;
    if (answer.ok) {
      // An accepted URL is stored as typed, whatever the mode: neither its case nor its form is
      // normalised, and it is kept even when the mode ends up as system or none.
      EXPECT_EQ(stored.proxy_url, c.url);
    } else {
      // Compares the whole file, so a refused call that touched any other field would be caught
      // too.
      EXPECT_EQ(settings_text(), before) << c.url;
    }
  }
  // Null is not taken for an empty URL: the empty string is accepted above, null is refused.
  EXPECT_FALSE(call_command("set_proxy", {{"mode", "custom"}, {"url", nullptr}}).ok);
}

// Whatever the proxy choice, this process's own environment is never
// written: threads read it all along, and only children see the change.
TEST_F(SettingsCommandsTest, ChildrenSeeTheChosenProxyWhileThisProcessKeepsItsEnvironment) {
  // The inherited set is uneven on purpose: HTTP_PROXY differs between its two spellings,
  // HTTPS_PROXY exists only in lower case and NO_PROXY only in upper case. Restoring it must bring
  // back exactly these four and invent no missing twin.
  setenv("HTTP_PROXY", "http://inherited:1", 1);
  setenv("http_proxy", "http://inherited-lower:1", 1);
  unsetenv("HTTPS_PROXY");
  setenv("https_proxy", "http://inherited-secure:1", 1);
  setenv("NO_PROXY", "localhost", 1);
  unsetenv("no_proxy");
  // Has to come after the variables are set, so that the snapshot holds them, and before the
  // reader thread starts, because setenv must not run while another thread calls getenv.
  take_environment_snapshot();

  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  // Keeps calling getenv while the proxy commands run. A command that wrote to this process's
  // environment would race with it.
  std::thread reader([&] {
    while (!stop) {
      if (const char* v = std::getenv("HTTP_PROXY"); v && std::string(v) == "http://inherited:1")
        ++reads;
    }
  });

  // Starts a real child and returns its proxy variables in byte order. With LC_ALL=C,
  // "HTTPS_PROXY" precedes "HTTP_PROXY" because S sorts before the underscore, but "http_proxy"
  // precedes "https_proxy" because the underscore sorts before a lower-case s.
  auto child_sees = [] {
    ProcessSpec spec;
    spec.program = "sh";
    spec.args = {"-c", "env | grep -i '^\\(https\\?\\|no\\)_proxy=' | LC_ALL=C sort"};
    auto run = run_process(spec, 10s);
    EXPECT_TRUE(run.ok()) << run.error();
    return run.ok() ? run->stdout_bytes : std::string();
  };
  const std::string inherited =
      "HTTP_PROXY=http://inherited:1\nNO_PROXY=localhost\nhttp_proxy=http://inherited-lower:1\n"
      "https_proxy=http://inherited-secure:1\n";
  // The rows run in order without a reset. Custom sets all four spellings and drops the inherited
  // NO_PROXY, which could exempt hosts from the chosen proxy; none drops the proxies and exempts
  // every host. System must then bring back the inherited set, and custom with an empty URL
  // behaves like system.
  const std::pair<Json, std::string> cases[] = {
      {{{"mode", "custom"}, {"url", "http://proxy.example:3128"}},
       "HTTPS_PROXY=http://proxy.example:3128\nHTTP_PROXY=http://proxy.example:3128\n"
       "http_proxy=http://proxy.example:3128\nhttps_proxy=http://proxy.example:3128\n"},
      {{{"mode", "none"}, {"url", ""}}, "NO_PROXY=*\nno_proxy=*\n"},
      {{{"mode", "system"}, {"url", ""}}, inherited},
      {{{"mode", "custom"}, {"url", ""}}, inherited},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(command_result("set_proxy", args), "ok") << args;
    EXPECT_EQ(child_sees(), expected) << args;
  }
  stop = true;
  // The thread uses stop and reads by reference, so it must end before they go out of scope.
  reader.join();
  // Guards against a reader that never ran or never saw the original value.
  EXPECT_GT(reads.load(), 0);
  EXPECT_STREQ(std::getenv("HTTP_PROXY"), "http://inherited:1");
  EXPECT_STREQ(std::getenv("NO_PROXY"), "localhost");
  EXPECT_EQ(std::getenv("no_proxy"), nullptr);
}

TEST_F(SettingsCommandsTest, ASaveFailureIsEverySettersAnswer) {
  // A folder in the place of the settings file makes the save fail with EISDIR, whatever the
  // setter wants to store.
  fs::create_directories(desktop_settings_path());
  const std::string failure = "Is a directory";
  EXPECT_EQ(command_error("set_clipboard_autostart", {{"enabled", true}}), failure);
  EXPECT_EQ(command_error("set_control_copy_paste", {{"enabled", true}}), failure);
  EXPECT_EQ(command_error("set_import_file_size_limit_kb", {{"kb", 4096}}), failure);
  EXPECT_EQ(command_error("set_proxy", {{"mode", "none"}, {"url", ""}}), failure);
  // The entry changed before the save failed, and get_settings reports it.
  EXPECT_EQ(command_error("set_autostart", {{"enabled", true}}), failure);
  EXPECT_TRUE(fs::exists(entry()));
  EXPECT_EQ(command_result("get_settings")["autostart"], true);
}

}  // namespace
}  // namespace penlore
