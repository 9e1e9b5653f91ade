/*
 * Pins down, in both directions, how records turn into JSON and back. Result records go through
 * text_of and are compared as exact text, so key order, defaults and the choice between a null and
 * a left-out key all count. Request records go through ValueReader<T>::read: one test compares the
 * error reasons by way of reason_of, the other looks at the values read. The tests share no state,
 * and each builds or parses its own records.
 */
#include <gtest/gtest.h>

#include "commands/ai/capture_command.h"
#include "commands/app/log_commands.h"
#include "commands/app/notification.h"
#include "commands/app/shell_commands.h"
#include "commands/editor/external_files.h"
#include "commands/favorites/favorites.h"
#include "commands/settings/desktop_settings.h"
#include "commands/setup/setup_wizard.h"
#include "commands/sync/ssh_key_commands.h"
#include "lib/json.h"

namespace penlore {
namespace {

// The auto parameter makes this a template, so one helper serves the different record types;
// Json(record) picks the conversion belonging to the type.
std::string text_of(const auto& record) { return json_text(Json(record)); }

// Whether an empty optional is dropped or written as null depends on the record: FavoriteItem
// leaves out absolute_path while it is unset, whereas ExternalFileEntry writes last_modified_at as
// null. A change from one form to the other alters the text and fails here.
TEST(ResultRecordsTest, KeyOrderAndNullVersusLeftOut) {
  EXPECT_EQ(text_of(RuntimeInfo{"desktop", "linux"}), R"({"family":"desktop","os":"linux"})");

  FavoriteItem item;
  item.target_id = "t";
  item.rel_path = "notes/a.md";
  item.title = "A";
  item.source_type = "note";
  item.favorited_at = "f";
  item.modified = "m";
  item.preview = "p";
  item.exists = true;
  EXPECT_EQ(text_of(item),
            R"({"target_id":"t","rel_path":"notes/a.md","title":"A","source_type":"note",)"
            R"("favorited_at":"f","modified":"m","preview":"p","exists":true,"is_external":false})");
  // With the two paths swapped, rel_path has to vanish and absolute_path has to appear directly
  // after target_id.
  item.rel_path.reset();
  item.absolute_path = "/x/a.md";
  // The first 50 characters end exactly after the key title: 17 for target_id with its comma, 26
  // for absolute_path with its comma, 7 for the key itself.
  EXPECT_EQ(text_of(item).substr(0, 50), R"({"target_id":"t","absolute_path":"/x/a.md","title")");

  FavoriteContent content;
  content.target_id = "t";
  content.title = "A";
  content.content = "c";
  content.source_type = "note";
  EXPECT_EQ(text_of(content),
            R"({"target_id":"t","title":"A","content":"c","source_type":"note","exists":false})");

  // Values are given in member order, which is also the order of the keys in the text below.
  ExternalFileEntry entry{"/x/a.md", "a.md", "/x", true, "o", std::nullopt};
  EXPECT_EQ(text_of(entry),
            R"({"file_path":"/x/a.md","file_name":"a.md","parent_dir":"/x","exists":true,)"
            R"("last_opened_at":"o","last_modified_at":null})");
  // 21 characters are enough to show that the saved record nests the entry as an object under its
  // own key instead of merging the fields.
  EXPECT_EQ(text_of(ExternalFileSaved{entry, "saved"}).substr(0, 21), R"({"entry":{"file_path")");

  // The three members left unset still appear as nulls, so the text keeps all five keys.
  ExternalOpenTarget target;
  target.kind = "external";
  target.file_path = "/x";
  EXPECT_EQ(text_of(target),
            R"({"kind":"external","page":null,"root":null,"rel_path":null,"file_path":"/x"})");

  // An untouched result already reports success, and its empty list of steps is written as [] and
  // not as null.
  EXPECT_EQ(text_of(InitResult{}),
            R"({"success":true,"steps":[],"ssh_public_key":null,"deploy_keys_url":null,)"
            R"("needs_remote_sync":false})");

  // Only the proxy mode is changed, so the rest of the text fixes the defaults, the nested
  // shortcuts included. The enum is written as its name, not as a number.
  DesktopSettings settings;
  settings.proxy_mode = ProxyMode::custom;
  EXPECT_EQ(text_of(settings),
            R"({"autostart":false,"clipboard_autostart":false,"control_copy_paste":false,)"
            R"("proxy_mode":"custom","proxy_url":"","shortcuts":{"global_search":"CmdOrCtrl+Shift+G",)"
            R"("app_search":"CmdOrCtrl+K","quick_note":"CmdOrCtrl+N","find_in_document":"CmdOrCtrl+F",)"
            R"("edit_selected":"CmdOrCtrl+E","delete_selected":"CmdOrCtrl+Delete"},)"
            R"("import_file_size_limit_kb":2048})");

  EXPECT_EQ(text_of(SshKeySuggestion{}),
            R"({"candidates":[],"recommended_key_path":null,"deploy_keys_url":null})");
  SshKeyCandidate key{"/k", "ssh-ed25519 AAA", "default_name", true, std::nullopt, false};
  EXPECT_EQ(text_of(key), R"({"path":"/k","public_key":"ssh-ed25519 AAA","source":"default_name",)"
                          R"("recommended":true,"reason":null,"encrypted":false})");
  EXPECT_EQ(text_of(CaptureResult{2, 0, 5}), R"({"new_sessions":2,"updated_sessions":0,"skipped":5})");
  EXPECT_EQ(text_of(LogFile{"sync_x.log", "text"}), R"({"filename":"sync_x.log","content":"text"})");

  MobileGitSpikeResult spike;
  // This is 2^64 - 1, the largest unsigned 64-bit value. Passing through a signed type would print
  // -1, and passing through a double would lose the last digits.
  spike.ahead = 18446744073709551615ull;
  spike.steps = {{"push", true, "ok"}};
  EXPECT_EQ(text_of(spike),
            R"({"success":false,"repo_path":"","note_path":null,"commit_id":null,)"
            R"("ahead":18446744073709551615,"behind":0,"steps":[{"name":"push","ok":true,"message":"ok"}]})");
}

// Reads a record from JSON text; the reason on failure.
template <typename T>
std::string reason_of(const char* text) {
  // Success becomes the word ok, so a table can hold both outcomes in one column. Parsing comes
  // first, so the text has to be valid JSON; what is tested is the reading into T.
  auto r = ValueReader<T>::read(Json::parse(text));
  return r ? "ok" : r.error();
}

TEST(RequestRecordsTest, RefusalReasons) {
  struct Case {
    // A pointer to one instantiation of reason_of, which lets rows for different record types
    // share a table.
    std::string (*read)(const char*);
    const char* input;
    const char* reason;
  };
  // Objects are matched by exact key, and unknown keys are ignored; the first missing required
  // field is the one reported, so {} names lang. Arrays are matched by position. The number in an
  // invalid length reason is the position where reading got stuck, not the array's size:
  // ["en","u",null] has three elements but reports 4, because position 3 can be absent and
  // position 4, editors, cannot. A default replaces an absent key only, so a null branch is
  // refused, while a null focus is accepted.
  const Case cases[] = {
      {reason_of<InitRequest>, R"({"lang":"en","git_url":"","editors":[]})", "ok"},
      {reason_of<InitRequest>, R"({"lang":"en","git_url":"u"})", "missing field `editors`"},
      {reason_of<InitRequest>, R"({})", "missing field `lang`"},
      {reason_of<InitRequest>, R"({"Lang":"en","git_url":"u","editors":[]})", "missing field `lang`"},
      {reason_of<InitRequest>, R"({"lang":"en","git_url":"u","editors":[],"ssh_key_path":null,"x":1})", "ok"},
      {reason_of<InitRequest>, R"({"lang":"en","git_url":"u","editors":"claude"})",
       "invalid type: string \"claude\", expected a sequence"},
      {reason_of<InitRequest>, R"({"lang":"en","git_url":"u","editors":[1]})",
       "invalid type: integer `1`, expected a string"},
      {reason_of<InitRequest>, R"(["en","u"])", "invalid length 2, expected struct InitRequest with 5 elements"},
      {reason_of<InitRequest>, R"(["en","u",null])", "invalid length 4, expected struct InitRequest with 5 elements"},
      {reason_of<InitRequest>, R"(["en","u",null,null])", "invalid length 4, expected struct InitRequest with 5 elements"},
      {reason_of<InitRequest>, R"(["en","u",null,null,[]])", "ok"},
      {reason_of<InitRequest>, R"([])", "invalid length 0, expected struct InitRequest with 5 elements"},
      {reason_of<InitRequest>, R"("en")", "invalid type: string \"en\", expected struct InitRequest"},
      {reason_of<InitRequest>, R"(null)", "invalid type: null, expected struct InitRequest"},
      {reason_of<MobileGitSpikeRequest>, R"({"token":"t"})", "missing field `remote_url`"},
      {reason_of<MobileGitSpikeRequest>, R"({})", "missing field `remote_url`"},
      {reason_of<MobileGitSpikeRequest>, R"({"remote_url":"u"})", "missing field `token`"},
      {reason_of<MobileGitSpikeRequest>, R"({"remote_url":"u","token":"t","branch":null})",
       "invalid type: null, expected a string"},
      {reason_of<MobileGitSpikeRequest>, R"(["u"])",
       "invalid length 3, expected struct MobileGitSpikeRequest with 6 elements"},
      {reason_of<NotificationNavigateTarget>, R"({"page":"notes"})", "ok"},
      {reason_of<NotificationNavigateTarget>, R"(["notes",null,null,null])", "ok"},
      {reason_of<NotificationNavigateTarget>, R"(["notes"])",
       "invalid length 1, expected struct NotificationNavigateTarget with 4 elements"},
      {reason_of<NotificationNavigateTarget>, R"("notes")",
       "invalid type: string \"notes\", expected struct NotificationNavigateTarget"},
      {reason_of<NotificationNavigateTarget>, R"({"page":"notes","focus":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {reason_of<NotificationNavigateTarget>, R"({"page":"notes","focus":null})", "ok"},
      {reason_of<KeyboardShortcuts>, R"({})", "ok"},
      {reason_of<KeyboardShortcuts>, R"([])", "ok"},
      {reason_of<KeyboardShortcuts>, R"(["a","b","c","d","e","f","g"])",
       "invalid length 7, expected fewer elements in array"},
      {reason_of<KeyboardShortcuts>, R"({"global_search":null})", "invalid type: null, expected a string"},
      {reason_of<KeyboardShortcuts>, R"(5)", "invalid type: integer `5`, expected struct KeyboardShortcuts"},
  };
  // The input is printed on a mismatch because the rows share this one line; EXPECT lets the later
  // rows run.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.reason) << c.input;
}

TEST(RequestRecordsTest, DefaultsAndValues) {
  // Only the two required keys are given, so the values checked below are the defaults.
  auto spike = ValueReader<MobileGitSpikeRequest>::read(
      Json::parse(R"({"remote_url":"u","token":"t"})"));
  // Stops the test before a failed read is dereferenced.
  ASSERT_TRUE(spike);
  EXPECT_EQ(spike->branch, "main");
  EXPECT_EQ(spike->username, "x-access-token");
  EXPECT_EQ(spike->note_content, "Android Git sync spike note");
  EXPECT_FALSE(spike->reset);

  // The array form fills members by position: the null at position 3 leaves access_token empty,
  // and the list at position 4 becomes editors.
  auto init = ValueReader<InitRequest>::read(
      Json::parse(R"(["zh","git@h:a/b.git","/k",null,["claude","cursor"]])"));
  ASSERT_TRUE(init);
  EXPECT_EQ(init->lang, "zh");
  EXPECT_EQ(init->ssh_key_path, "/k");
  EXPECT_FALSE(init->access_token);
  EXPECT_EQ(init->editors, (std::vector<std::string>{"claude", "cursor"}));

  // The JSON keys are in camel case while the members use underscores, so this checks the mapping
  // of aiRecordsTab and openPath.
  auto target = ValueReader<NotificationNavigateTarget>::read(
      Json::parse(R"({"page":"ai-records","aiRecordsTab":"plans","openPath":"p","focus":true})"));
  ASSERT_TRUE(target);
  EXPECT_EQ(target->ai_records_tab, "plans");
  EXPECT_EQ(target->open_path, "p");
  EXPECT_EQ(target->focus, true);

  // One element replaces the first shortcut only; the positions after it keep their defaults,
  // checked here on the last one.
  auto shortcuts = ValueReader<KeyboardShortcuts>::read(Json::parse(R"(["Ctrl+G"])"));
  ASSERT_TRUE(shortcuts);
  EXPECT_EQ(shortcuts->global_search, "Ctrl+G");
  EXPECT_EQ(shortcuts->delete_selected, "CmdOrCtrl+Delete");
}

}  // namespace
}  // namespace penlore
