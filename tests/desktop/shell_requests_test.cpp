/*
 * Checks the path of a page's request through the desktop shell: the message is parsed, routed by
 * the calling window's permissions, and then run as a component command against a fake host. run()
 * follows that whole path and returns the answer, while the fake host records dialogs, window
 * changes, events and exit codes for the tests to inspect. A few tests call run_component_command
 * directly, to reach a command without a row or to hold an answer back. The answer may come after
 * the command returns, so the tests count answers as well as compare them.
 */
#include "platform/shell_requests.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_component_host.h"
#include "permissions.h"
#include "platform/desktop_services.h"

namespace penlore {
namespace {

using testing::FakeHost;

const PermissionAuthority& request_authority() { return testing::test_permission_authority(); }

// A count of 0 means that no answer has come yet, which ok being false could not tell apart from a
// refusal. A count above 1 would reveal a request answered twice.
struct ShellAnswer {
  int calls = 0;
  bool ok = false;
  Json value;
};

// Runs `message` as the main window's request and returns the answer given
// by the time the run returns.
ShellAnswer run(const std::shared_ptr<FakeHost>& host, const std::string& message) {
  ShellAnswer answer;
  auto request = parse_shell_request(message);
  if (!request) {
    // A refusal before the command runs is recorded as one failed answer, so the tests treat it
    // like a refusal by the command itself.
    answer = {1, false, request.error()};
    return answer;
  }
  // Permission depends on the window that asks, so a test changes the host's caller to ask as
  // another window.
  auto route = route_shell_request(request_authority(), request->cmd, host->caller_label());
  if (!route) {
    answer = {1, false, route.error()};
    return answer;
  }
  // App commands take a different route and must not be passed to this helper.
  EXPECT_EQ(*route, RequestRoute::component) << message;
  // The callback writes to a local of this function by reference. An answer held back by the host,
  // as for an open dialog, must therefore not be given through it after run() has returned.
  run_component_command(host, *request, [&answer](bool ok, const Json& value) {
    ++answer.calls;
    answer.ok = ok;
    answer.value = value;
  });
  return answer;
}

TEST(ShellRequests, ParsesTheMessageAndRoutesAppCommandsPastTheCheck) {
  struct Case {
    const char* message;
    const char* cmd;  // null: refused as an invalid request
    const char* args;
  };
  // Missing args become an empty object, and args need not be an object, as the array row shows. A
  // cmd that is not a string, a missing cmd, a message that is not an object and text that is not
  // JSON all get the same refusal.
  const Case cases[] = {
      {R"({"cmd":"get_stats","args":{"a":1}})", "get_stats", R"({"a":1})"},
      {R"({"cmd":"get_stats"})", "get_stats", "{}"},
      {R"({"cmd":"plugin:app|name","args":[1]})", "plugin:app|name", "[1]"},
      {R"({"cmd":5})", nullptr, ""},
      {R"({"args":{}})", nullptr, ""},
      {R"(["cmd"])", nullptr, ""},
      {"not json", nullptr, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shell_request(c.message);
    if (!c.cmd) {
      ASSERT_FALSE(parsed) << c.message;
      EXPECT_EQ(parsed.error(), "Invalid command request");
      continue;
    }
    ASSERT_TRUE(parsed) << c.message;
    EXPECT_EQ(parsed->cmd, c.cmd);
    EXPECT_EQ(parsed->args.dump(), c.args);
  }
  // App commands pass from any window without the permission check, here even from the palette.
  EXPECT_EQ(route_shell_request(request_authority(), "get_stats", "quick-paste").value(),
            RequestRoute::app_command);
  // Component commands are checked: the main window has no grant to show windows, and the refusal
  // names the command.
  auto refused = route_shell_request(request_authority(), "plugin:window|show", "main");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Command plugin:window|show not allowed by ACL");
}

// Arguments are read strictly: a missing or mistyped argument refuses the
// call with the table's text instead of running it with a default.
TEST(ShellRequests, ComponentRowsAnswerAndRefuseStrictly) {
  struct Case {
    const char* message;
    bool ok;
    const char* value;  // the answer as JSON text
  };
  // Values are compared as JSON text, so strings carry their quotes and "1" stands for the number
  // 1. An absent event and an empty one are refused with different texts. Digits in a string do
  // not pass for a number, yet a log level of 9 is accepted because its type is right. A window
  // command without a label acts on the caller's own window.
  const Case cases[] = {
      {R"({"cmd":"plugin:app|name"})", true, R"("penlore")"},
      {R"({"cmd":"plugin:app|version"})", true, R"("1.2.3")"},
      {R"({"cmd":"plugin:event|listen","args":{"event":"files-changed","target":{"kind":"Any"}}})",
       true, "1"},
      {R"({"cmd":"plugin:event|listen","args":{"event":""}})", false,
       R"("invalid args `event` for command `plugin:event|listen`: missing event name")"},
      {R"({"cmd":"plugin:event|listen","args":{}})", false,
       R"("invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key event")"},
      {R"({"cmd":"plugin:event|unlisten","args":{"event":"x","eventId":"1"}})", false,
       R"("invalid args `eventId` for command `plugin:event|unlisten`: invalid type: string \"1\", expected u64")"},
      {R"({"cmd":"plugin:event|emit","args":{"event":"favorites-changed","payload":{"a":1}}})",
       true, "null"},
      {R"({"cmd":"plugin:log|log","args":{"level":"3","message":"m"}})", false,
       R"("invalid args `level` for command `plugin:log|log`: invalid type: string \"3\", expected u32")"},
      {R"({"cmd":"plugin:log|log","args":{"level":9,"message":"m"}})", true, "null"},
      {R"({"cmd":"plugin:window|is_visible","args":{"label":"main"}})", true, "true"},
      {R"({"cmd":"plugin:window|title"})", true, R"("Penlore")"},
      {R"({"cmd":"plugin:window|inner_size","args":{"label":"main"}})", true,
       R"({"width":1600,"height":1200})"},
      {R"({"cmd":"plugin:window|is_visible","args":{"label":"gone"}})", false,
       R"("window not found")"},
      {R"({"cmd":"plugin:window|internal_toggle_maximize","args":{"label":"main"}})", true, "null"},
      {R"({"cmd":"plugin:opener|open_url","args":{"url":"file:///etc/passwd"}})", false,
       R"("Not allowed to open url file:///etc/passwd")"},
      {R"({"cmd":"plugin:notification|is_permission_granted"})", true, "true"},
      {R"({"cmd":"plugin:dialog|ask","args":{"message":"m","kind":"loud"}})", false,
       R"("invalid args `kind` for command `plugin:dialog|ask`: unknown variant `loud`, expected one of `info`, `warning`, `error`")"},
  };
  // One host serves all the rows, so the checks after the loop also show that the refused rows
  // left nothing behind.
  auto host = std::make_shared<FakeHost>();
  for (const auto& c : cases) {
    ShellAnswer answer = run(host, c.message);
    EXPECT_EQ(answer.calls, 1) << c.message;
    EXPECT_EQ(answer.ok, c.ok) << c.message;
    EXPECT_EQ(answer.value.dump(), c.value) << c.message;
  }
  // Two listen rows are refused, so a single listener remains, under the id 1 that its row
  // received as the answer.
  EXPECT_EQ(host->listeners, (std::map<std::uint64_t, std::string>{{1, "files-changed"}}));
  EXPECT_EQ(host->emitted, (std::vector<std::string>{R"(favorites-changed {"a":1})"}));
  EXPECT_EQ(host->maximize_toggles, 1);
}

// A dialog answers when it is closed, not when its command returns; the ask
// dialog's captions come from the keys the pages send.
TEST(ShellRequests, DialogAnswersWhenClosed) {
  auto host = std::make_shared<FakeHost>();
  ShellAnswer asked =
      run(host, R"({"cmd":"plugin:dialog|ask","args":{"message":"Discard?","title":"Edit",)"
                R"("kind":"warning","yesButtonLabel":"Discard","noButtonLabel":"Cancel"}})");
  // The dialog is still open, so the request must not have been answered yet.
  EXPECT_EQ(asked.calls, 0);
  ASSERT_EQ(host->dialogs.size(), 1u);
  // Refers to an entry of the host's list. The next dialog adds to that list, so the reference has
  // to be used before then.
  const DialogSpec& spec = host->dialogs[0];
  EXPECT_EQ(spec.kind, DialogKind::warning);
  EXPECT_EQ(spec.message, "Discard?");
  EXPECT_EQ(spec.title, "Edit");
  EXPECT_EQ(spec.ok_label, "Discard");
  EXPECT_EQ(spec.cancel_label, "Cancel");
  EXPECT_TRUE(spec.boolean_answer);
  bool answered = false;
  host->dialog_reply = [&](bool ok, const Json& value) { answered = ok && value == true; };
  host->dialog_reply(true, true);
  EXPECT_TRUE(answered);

  run(host, R"({"cmd":"plugin:dialog|message","args":{"message":"Done"}})");
  ASSERT_EQ(host->dialogs.size(), 2u);
  // A message dialog has a single button: an empty cancel caption means there is none, and its
  // answer is not a yes or no.
  EXPECT_EQ(host->dialogs[1].ok_label, "OK");
  EXPECT_EQ(host->dialogs[1].cancel_label, "");
  EXPECT_FALSE(host->dialogs[1].boolean_answer);
}

// A choice names its buttons; Return answers the one the page names, by
// default the last; the answer is the index pressed. Malformed choices are
// refused before a dialog shows.
TEST(ShellRequests, AChoiceAsksWithItsOwnButtons) {
  auto host = std::make_shared<FakeHost>();
  ShellAnswer asked = run(host, R"({"cmd":"plugin:dialog|choose","args":{"message":"Quit?","title":"Quit",)"
                                R"("kind":"warning","buttons":["Discard","Save all","Cancel"]}})");
  EXPECT_EQ(asked.calls, 0);
  ASSERT_EQ(host->dialogs.size(), 1u);
  EXPECT_EQ(host->dialogs[0].choices, (std::vector<std::string>{"Discard", "Save all", "Cancel"}));
  // With no defaultButton sent, the last of the three buttons, index 2, becomes the default.
  EXPECT_EQ(host->dialogs[0].default_choice, 2u);
  EXPECT_EQ(host->dialogs[0].kind, DialogKind::warning);
  run(host, R"({"cmd":"plugin:dialog|choose","args":{"message":"m","buttons":["A","B"],"defaultButton":0}})");
  ASSERT_EQ(host->dialogs.size(), 2u);
  // An index of 0 is a real choice and must not be mistaken for a missing argument, which would
  // give 1 here.
  EXPECT_EQ(host->dialogs[1].default_choice, 0u);

  // A choice needs at least two buttons, a caption on each, and a default below the number of
  // buttons: for two buttons 0 and 1 are valid, and 2 is refused.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"cmd":"plugin:dialog|choose","args":{"message":"m","buttons":["Only"]}})",
       R"("invalid args `buttons` for command `plugin:dialog|choose`: two buttons or more")"},
      {R"({"cmd":"plugin:dialog|choose","args":{"message":"m","buttons":["A",""]}})",
       R"("invalid args `buttons` for command `plugin:dialog|choose`: a button without a caption")"},
      {R"({"cmd":"plugin:dialog|choose","args":{"message":"m","buttons":["A","B"],"defaultButton":2}})",
       R"("invalid args `defaultButton` for command `plugin:dialog|choose`: no button has that index")"},
  };
  for (const auto& [message, error] : refused) {
    ShellAnswer answer = run(host, message);
    EXPECT_EQ(answer.calls, 1) << message;
    EXPECT_FALSE(answer.ok) << message;
    EXPECT_EQ(answer.value.dump(), error) << message;
  }
  // Still the two dialogs from above, so no refused choice was shown.
  EXPECT_EQ(host->dialogs.size(), 2u);
}

// The page ends the program itself once it has dealt with unsaved edits.
TEST(ShellRequests, ExitEndsTheLoopWithTheCode) {
  auto host = std::make_shared<FakeHost>();
  // Without a code the program ends with 0, the first value in the list below.
  EXPECT_TRUE(run(host, R"({"cmd":"plugin:process|exit","args":{}})").ok);
  EXPECT_TRUE(run(host, R"({"cmd":"plugin:process|exit","args":{"code":3}})").ok);
  EXPECT_EQ(host->exit_codes, (std::vector<int>{0, 3}));
}

// The shell's own captions, used when the page sends none, follow the
// interface language; captions the page sends are used as sent.
TEST(ShellRequests, DefaultDialogCaptionsFollowTheInterfaceLanguage) {
  struct Case {
    const char* lang;
    const char* message;
    const char* ok;
    const char* cancel;
  };
  // Ask and confirm have different captions for agreeing, in both languages. A language without
  // captions of its own, here "fr", falls back to English, and the message dialog has no second
  // button in any language. In the last row the sent captions replace the shell's defaults.
  const Case cases[] = {
      {"en", R"({"cmd":"plugin:dialog|ask","args":{"message":"Delete?"}})", "Yes", "No"},
      {"zh", R"({"cmd":"plugin:dialog|ask","args":{"message":"Delete?"}})", "确认", "取消"},
      {"zh", R"({"cmd":"plugin:dialog|confirm","args":{"message":"Go?"}})", "确定", "取消"},
      {"zh", R"({"cmd":"plugin:dialog|message","args":{"message":"Done"}})", "确定", ""},
      {"fr", R"({"cmd":"plugin:dialog|confirm","args":{"message":"Go?"}})", "OK", "Cancel"},
      {"zh", R"({"cmd":"plugin:dialog|ask","args":{"message":"m","yesButtonLabel":"放弃","noButtonLabel":"取消"}})",
       "放弃", "取消"},
  };
  for (const auto& c : cases) {
    // A new host for each row keeps the dialog count at one and the index at 0.
    auto host = std::make_shared<FakeHost>();
    host->lang = c.lang;
    run(host, c.message);
    ASSERT_EQ(host->dialogs.size(), 1u) << c.message;
    EXPECT_EQ(host->dialogs[0].ok_label, c.ok) << c.lang << " " << c.message;
    EXPECT_EQ(host->dialogs[0].cancel_label, c.cancel) << c.lang << " " << c.message;
  }
}

// The palette hides itself and brings the main window forward; the main
// window may not change any window.
TEST(ShellRequests, ThePaletteShowsFocusesAndHidesWindows) {
  auto host = std::make_shared<FakeHost>();
  // Requests now come from the palette, whose grants differ from those of the main window.
  host->caller = "quick-paste";
  // The hide row has no label, so it acts on the caller, quick-paste. An unknown label is answered
  // with an error and changes nothing.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cmd":"plugin:window|show","args":{"label":"main"}})", "null"},
      {R"({"cmd":"plugin:window|set_focus","args":{"label":"main"}})", "null"},
      {R"({"cmd":"plugin:window|hide"})", "null"},
      {R"({"cmd":"plugin:window|show","args":{"label":"gone"}})", R"("window not found")"},
  };
  for (const auto& [message, value] : cases) {
    EXPECT_EQ(run(host, message).value.dump(), value) << message;
  }
  // Records the changes in the order they were asked for, and the row with the unknown window has
  // no entry.
  EXPECT_EQ(host->changes,
            (std::vector<std::string>{"main show", "main focus", "quick-paste hide"}));

  host->caller = "main";
  EXPECT_EQ(run(host, R"({"cmd":"plugin:window|hide","args":{"label":"quick-paste"}})").value,
            "Command plugin:window|hide not allowed by ACL");
  // The refused hide stopped at the permission check, so the host still has the same three
  // changes.
  EXPECT_EQ(host->changes.size(), 3u);
}

TEST(ShellRequests, CommandWithoutARowIsNotAvailable) {
  auto host = std::make_shared<FakeHost>();
  ShellAnswer answer;
  // Calls the component table directly, since run() would first put the command through the
  // permission check and this answer belongs to the table.
  run_component_command(host, ShellRequest{"plugin:tray|set_icon", Json::object()},
                        [&answer](bool ok, const Json& value) {
                          answer = {1, ok, value};
                        });
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Command plugin:tray|set_icon is not available on this platform");
}

// Every row is a command the permission table grants some window: a row
// whose name is misspelt would never be reached.
TEST(ShellRequests, EveryRowIsGranted) {
  for (const auto& name : component_table().names()) {
    // A grant to either of the two windows is enough, because some commands belong to the palette
    // and not to the main window.
    const bool granted = route_shell_request(request_authority(), name, "main").ok() ||
                         route_shell_request(request_authority(), name, "quick-paste").ok();
    EXPECT_TRUE(granted) << name;
  }
}

// A clipboard whose owner answers when the test says so.
class LateClipboard : public Clipboard {
 public:
  Result<std::optional<std::string>> read_text() override {
    ADD_FAILURE() << "the text was read by waiting";
    return std::optional<std::string>();
  }
  // The callback is moved into the list and stays there until the test calls it.
  void request_text(TextAnswer done) override { pending.push_back(std::move(done)); }
  Status write_text(const std::string&) override { return ok_status(); }
  Result<std::optional<ClipboardImage>> read_image() override {
    return std::optional<ClipboardImage>();
  }
  std::vector<TextAnswer> pending;
};

// The clipboard's text is answered when its owner gives it; the request
// never waits for the owner.
TEST(ShellRequests, ClipboardTextAnswersWhenTheOwnerDoes) {
  LateClipboard clipboard;
  // The record points at the local clipboard, so an empty record is installed at the end, before
  // the clipboard goes out of scope.
  DesktopServices services;
  services.clipboard = &clipboard;
  set_desktop_services(services);
  auto host = std::make_shared<FakeHost>();
  // Text is passed on as a successful answer. An owner that has no text gives nullopt, which
  // becomes an error and not an empty string.
  const std::pair<std::optional<std::string>, ShellAnswer> cases[] = {
      {"copied text", {1, true, "copied text"}},
      {std::nullopt,
       {1, false, "The clipboard contents were not available or were in a different format"}},
  };
  for (const auto& [text, expected] : cases) {
    ShellAnswer answer;
    // The callback holds a reference to this round's answer, which is why the waiting request is
    // completed within the same round.
    run_component_command(host, ShellRequest{"plugin:clipboard-manager|read_text", Json::object()},
                          [&answer](bool ok, const Json& value) {
                            ++answer.calls;
                            answer.ok = ok;
                            answer.value = value;
                          });
    // The command has returned but the owner has not replied, so no answer may exist yet.
    EXPECT_EQ(answer.calls, 0);
    ASSERT_EQ(clipboard.pending.size(), 1u);
    // Plays the owner's reply. Clearing the list afterwards lets the next round expect exactly one
    // waiting request again.
    clipboard.pending[0](text);
    clipboard.pending.clear();
    // Expects exactly one answer, so a command that replied both on return and on delivery would
    // fail.
    EXPECT_EQ(answer.calls, expected.calls);
    EXPECT_EQ(answer.ok, expected.ok);
    EXPECT_EQ(answer.value, expected.value);
  }
  set_desktop_services(DesktopServices{});
}

}  // namespace
}  // namespace penlore
