// The six shortcuts: their check, the global search registration with its
// roll-back, and the handler, over recording shortcut and window services
// and the real settings file in a temporary HOME.
#include "commands/settings/global_shortcut.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_call.h"
#include "platform/accelerator.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::command_error;
using testing::command_result;

// Keeps what is registered; refuses the accelerators in `taken` as a key
// grabber does when another program holds the key.
struct RecordingShortcuts : GlobalShortcuts {
  // Keyed by the exact text received, so two spellings of one combination would be two entries
  // here.
  std::map<std::string, std::function<void(const ShortcutEvent&)>> registered;
  std::vector<std::string> calls;
  std::set<std::string> taken;
  Status register_shortcut(const std::string& accelerator,
                           std::function<void(const ShortcutEvent&)> handler) override {
    // Logged before the refusal below, so a refused attempt shows up in `calls` too. The roll-back
    // test relies on this to see the failed "register Ctrl+Alt+P" between the two clearings.
    calls.push_back("register " + accelerator);
    if (taken.count(accelerator)) return make_error("the key combination is taken");
    registered[accelerator] = std::move(handler);
    return ok_status();
  }
  void unregister_all() override {
    calls.push_back("unregister all");
    // Destroys the stored handlers as well, so a reference taken from `registered` must not be
    // used after this call.
    registered.clear();
  }
};

// Knows only the labels in `existing`. An unknown label returns false and leaves no trace in
// `raised`, which lets a test take the main window away by clearing the set.
struct RecordingWindows : WindowControl {
  std::set<std::string> existing{"main"};
  std::vector<std::pair<std::string, std::uint32_t>> raised;
  bool bring_to_front(const std::string& label, std::uint32_t event_time) override {
    if (!existing.count(label)) return false;
    raised.emplace_back(label, event_time);
    return true;
  }
  Status print(const std::string&) override { return ok_status(); }
};

// Puts the recorders in place of the desktop services for the length of one test. GoogleTest
// builds a new fixture for every test, so the recorders start empty each time.
class GlobalShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DesktopServices services;
    services.shortcuts = &shortcuts;
    services.windows = &windows;
    set_desktop_services(services);
  }
  // The services hold plain pointers to members of this fixture. Empty services are set here,
  // before those members are destroyed, so that no pointer to them is left behind.
  void TearDown() override { set_desktop_services(DesktopServices{}); }

  // The texts come out in the map's sorted order, not in the order of registration; `calls` is the
  // place to check order.
  std::vector<std::string> registered() const {
    std::vector<std::string> out;
    for (const auto& [accelerator, handler] : shortcuts.registered) out.push_back(accelerator);
    return out;
  }
  // Wraps the object in the command's "shortcuts" argument and hands back the whole answer, so a
  // caller can check either `value` or `ok`.
  testing::CommandAnswer set(Json shortcuts_arg) {
    return call_command("set_shortcuts", {{"shortcuts", std::move(shortcuts_arg)}});
  }

  testing::TempHome home;
  RecordingShortcuts shortcuts;
  RecordingWindows windows;
};

// Starts from the defaults and overwrites just the named fields through member pointers. The
// fields left out still take part in the check, so one change can collide with a default:
// quick_note set to "CmdOrCtrl+K" meets app_search, which has that text by default.
KeyboardShortcuts with(
    std::initializer_list<std::pair<std::string KeyboardShortcuts::*, const char*>> changes) {
  KeyboardShortcuts s;
  for (const auto& [field, text] : changes) s.*field = text;
  return s;
}

// Takes the expected wording from the parser itself, so the cases check that its message is passed
// on behind the right prefix. The token must be one the parser refuses, since error() is read
// without a test. An empty token stands for an empty text, not for "Ctrl+".
std::string shortcut_not_recognised(const std::string& token) {
  return parse_accelerator(token.empty() ? "" : "Ctrl+" + token).error();
}

// Conflicts and unreadable texts are judged in one walk over the fields, not in two passes. With
// global_search and find_in_document both "Ctrl+K" and quick_note "Nope", quick_note is reported,
// because it comes before the field that completes the conflict.
TEST(CheckShortcuts, FirstFaultInFieldOrderDecides) {
  using K = KeyboardShortcuts;
  const std::string needs_modifier =
      "a system-wide shortcut must hold Ctrl, Alt or Super unless its key is F1 to F24";
  struct Case {
    KeyboardShortcuts shortcuts;
    std::string error;  // empty: accepted
  };
  // Conflicts are found by comparing texts without regard to case or spaces: "cmdorctrl + k" and
  // "CmdOrCtrl+K" give the same key. Modifier order is not evened out, so "Ctrl+Shift+K" and
  // "Shift+Ctrl+K" pass together.
  const Case cases[] = {
      {K{}, ""},
      {with({{&K::app_search, "CmdOrCtrl+K"}, {&K::quick_note, "CmdOrCtrl+K"}}),
       "Shortcut conflict: app_search and quick_note"},
      {with({{&K::global_search, "CmdOrCtrl+K"}, {&K::app_search, "cmdorctrl + k"}}),
       "Shortcut conflict: global_search and app_search"},
      // Two spellings of one combination are different texts.
      {with({{&K::app_search, "Ctrl+K"}, {&K::quick_note, "CmdOrCtrl+K"}}), ""},
      {with({{&K::app_search, "Ctrl+Shift+K"}, {&K::quick_note, "Shift+Ctrl+K"}}), ""},
      // Tabs are kept in the conflict key, spaces are not.
      {with({{&K::app_search, "Ctrl+\tK"}, {&K::quick_note, "Ctrl+K"}}), ""},
      {with({{&K::global_search, "Ctrl+K"}, {&K::app_search, "ctrl+k"}, {&K::quick_note, "Nope"}}),
       "Shortcut conflict: global_search and app_search"},
      {with({{&K::global_search, "Ctrl+K"},
             {&K::quick_note, "Nope"},
             {&K::find_in_document, "Ctrl+K"}}),
       "Invalid shortcut quick_note: " + shortcut_not_recognised("Nope")},
      {with({{&K::delete_selected, ""}}),
       "Invalid shortcut delete_selected: " + shortcut_not_recognised("")},
      {with({{&K::edit_selected, "Ctrl++"}}),
       "Invalid shortcut edit_selected: Found empty token while parsing hotkey: Ctrl++"},
      {with({{&K::app_search, "K+Ctrl"}}),
       "Invalid shortcut app_search: " + parse_accelerator("K+Ctrl").error()},
      // Inside the window a key alone is fine; system-wide it needs a
      // modifier other than Shift, unless it is a function key.
      {with({{&K::find_in_document, "F3"}}), ""},
      {with({{&K::edit_selected, "Shift+E"}}), ""},
      {with({{&K::global_search, "G"}}), "Invalid shortcut global_search: " + needs_modifier},
      {with({{&K::global_search, "Shift+Space"}}),
       "Invalid shortcut global_search: " + needs_modifier},
      {with({{&K::global_search, "F5"}}), ""},
      {with({{&K::global_search, "Shift+F24"}}), ""},
      {with({{&K::global_search, "Alt+Space"}}), ""},
      {with({{&K::global_search, "Super+1"}}), ""},
      {with({{&K::global_search, "Option+Shift+/"}}), ""},
  };
  for (const Case& c : cases) {
    Status checked = check_shortcuts(c.shortcuts);
    // Success is turned into an empty string, so accepted and refused cases share one comparison
    // and error() is read only after a failure.
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error)
        << c.shortcuts.global_search << " | " << c.shortcuts.app_search << " | "
        << c.shortcuts.quick_note;
  }
}

TEST_F(GlobalShortcutTest, AnEmptyObjectStoresTheDefaultsAndRegistersTheSearchShortcutAfresh) {
  EXPECT_EQ(set(Json::object()).value, "ok");
  EXPECT_EQ(shortcuts.calls,
            (std::vector<std::string>{"unregister all", "register CmdOrCtrl+Shift+G"}));
  // The search spans the line break, so it also requires global_search to be the first key under
  // the section heading.
  EXPECT_NE(testing::read_file(desktop_settings_path())
                .find("[shortcuts]\nglobal_search = \"CmdOrCtrl+Shift+G\""),
            std::string::npos);

  // The same texts again: registered once more.
  EXPECT_EQ(set(Json::object()).value, "ok");
  // Each save makes two calls, a clearing and a registration, so two saves give four; an unchanged
  // text does not skip the pair.
  EXPECT_EQ(shortcuts.calls.size(), 4u);
  EXPECT_EQ(registered(), (std::vector<std::string>{"CmdOrCtrl+Shift+G"}));
}

TEST_F(GlobalShortcutTest, TextsAreStoredAsReceived) {
  EXPECT_EQ(
      set({{"global_search", "alt + space"}, {"quick_note", "Ctrl+Shift+n"}, {"other", 1}}).value,
      "ok");
  // Read back through the loader, so the texts have survived the trip through the file. Spacing
  // and case are kept although the conflict check ignores them, the unknown member "other" is
  // passed over, and the absent app_search gets its default.
  const KeyboardShortcuts stored = load_desktop_settings().shortcuts;
  EXPECT_EQ(stored.global_search, "alt + space");
  EXPECT_EQ(stored.quick_note, "Ctrl+Shift+n");
  EXPECT_EQ(stored.app_search, "CmdOrCtrl+K");
  EXPECT_EQ(registered(), (std::vector<std::string>{"alt + space"}));
}

TEST_F(GlobalShortcutTest, RefusalsStoreAndRegisterNothing) {
  // Stores something other than the default first, so that a refused command falling back to
  // defaults would show as a changed file.
  ASSERT_EQ(set({{"global_search", "Alt+F1"}}).value, "ok");
  const std::string before = testing::read_file(desktop_settings_path());
  shortcuts.calls.clear();

  EXPECT_EQ(command_error("set_shortcuts", {{"shortcuts", {{"quick_note", "CmdOrCtrl+K"}}}}),
            "Shortcut conflict: app_search and quick_note");
  EXPECT_EQ(command_error("set_shortcuts", {{"shortcuts", {{"global_search", "q"}}}}),
            "Invalid shortcut global_search: a system-wide shortcut must hold Ctrl, Alt or Super "
            "unless its key is "
            "F1 to F24");
  // A member that is not a text never reaches the body.
  EXPECT_FALSE(set({{"app_search", nullptr}}).ok);
  // Leaving out the whole argument is refused, whereas an empty object in its place is accepted
  // and means all defaults.
  EXPECT_FALSE(call_command("set_shortcuts", Json::object()).ok);
  // Not even "unregister all" was called: the check comes before the working registration is
  // touched.
  EXPECT_TRUE(shortcuts.calls.empty());
  EXPECT_EQ(testing::read_file(desktop_settings_path()), before);
}

TEST_F(GlobalShortcutTest, ATakenKeyPutsTheOldOneBackAndStoresNothing) {
  ASSERT_EQ(set({{"global_search", "Alt+F1"}}).value, "ok");
  const std::string before = testing::read_file(desktop_settings_path());
  shortcuts.taken.insert("Ctrl+Alt+P");
  shortcuts.calls.clear();

  EXPECT_EQ(command_error("set_shortcuts", {{"shortcuts", {{"global_search", "Ctrl+Alt+P"}}}}),
            "the key combination is taken");
  // The old key is dropped before the new one is tried, so a refusal leaves nothing registered.
  // The second pair of calls clears again and restores Alt+F1.
  EXPECT_EQ(shortcuts.calls, (std::vector<std::string>{"unregister all", "register Ctrl+Alt+P",
                                                       "unregister all", "register Alt+F1"}));
  EXPECT_EQ(registered(), (std::vector<std::string>{"Alt+F1"}));
  EXPECT_EQ(testing::read_file(desktop_settings_path()), before);
}

TEST_F(GlobalShortcutTest, ASaveFailurePutsTheOldOneBack) {
  // A directory where the settings file belongs makes the save fail while the registration itself
  // can succeed.
  fs::create_directories(desktop_settings_path());
  EXPECT_EQ(command_error("set_shortcuts", {{"shortcuts", {{"global_search", "Ctrl+Alt+P"}}}}),
            "Is a directory");
  // Nothing was registered or stored before this command, so the shortcut put back is the default
  // one. Its presence shows that registration came before the failed save and was then undone.
  EXPECT_EQ(registered(), (std::vector<std::string>{"CmdOrCtrl+Shift+G"}));
}

TEST_F(GlobalShortcutTest, StartUpRegistersTheStoredTextOrSaysWhyNot) {
  // No settings file has been written yet, so the default text is registered. The null emitter
  // does no harm here because no handler is called.
  EXPECT_TRUE(register_shortcuts_from_settings(nullptr));
  EXPECT_EQ(registered(), (std::vector<std::string>{"CmdOrCtrl+Shift+G"}));

  // Hand-written texts are tested only here; a refused one leaves the
  // registration as it was.
  testing::write_file(desktop_settings_path(),
                      "autostart = false\n[shortcuts]\nglobal_search = \"Ctrl+Nope\"\n");
  EXPECT_EQ(register_shortcuts_from_settings(nullptr).error(),
            "Invalid global search shortcut: " + shortcut_not_recognised("Nope"));
  testing::write_file(desktop_settings_path(),
                      "autostart = false\n[shortcuts]\nglobal_search = \"x\"\n");
  EXPECT_EQ(register_shortcuts_from_settings(nullptr).error(),
            "Invalid global search shortcut: a system-wide shortcut must hold Ctrl, Alt or Super "
            "unless its key is F1 "
            "to F24");
  EXPECT_EQ(registered(), (std::vector<std::string>{"CmdOrCtrl+Shift+G"}));

  // With the file gone the text is the valid default again, which leaves the absent service as the
  // only reason to fail.
  fs::remove(desktop_settings_path());
  set_desktop_services(DesktopServices{});
  EXPECT_EQ(register_shortcuts_from_settings(nullptr).error(),
            "Global shortcuts are not available");
}

TEST_F(GlobalShortcutTest, APressBringsTheMainWindowForwardWithItsTimeAndTellsThePage) {
  auto app = std::make_shared<RecordingEmitter>();
  ASSERT_TRUE(register_global_search_shortcut(app, "Ctrl+Alt+S"));
  // Refers to the handler inside the recorder's map, so it stays usable as long as nothing is
  // unregistered.
  auto& handler = shortcuts.registered.at("Ctrl+Alt+S");

  handler(ShortcutEvent{true, 4242});
  // The event with false is ignored: `raised` holds just the time 4242, and the page hears of one
  // event, not two.
  handler(ShortcutEvent{false, 4243});
  EXPECT_EQ(windows.raised, (std::vector<std::pair<std::string, std::uint32_t>>{{"main", 4242}}));
  ASSERT_EQ(app->events_named(kGlobalShortcutSearchEvent).size(), 1u);
  EXPECT_TRUE(app->events()[0].payload.is_null());

  // Without a main window there is nothing to show and nothing to tell.
  windows.existing.clear();
  handler(ShortcutEvent{true, 4244});
  // Still the one event from the first press. The handler tells the page only after bring_to_front
  // has returned true.
  EXPECT_EQ(app->events().size(), 1u);
}

}  // namespace
}  // namespace penlore
