/*
 * Checks the built permission table and the lookups made on it: which windows may call which
 * component command, and which addresses the opener accepts. The tests share one table through
 * authority(), and check() reduces a lookup to success or its error. Totals guard the table as a
 * whole, while the case lists probe single keys, windows and addresses.
 */
#include "permissions.h"

#include <gtest/gtest.h>

namespace penlore {
namespace {

// The table is built on the first call and kept for the whole run. It is const, so one test cannot
// change it for another.
const PermissionAuthority& authority() {
  static const PermissionAuthority built = build_permission_authority();
  return built;
}

// Asks as a local page, which is what the final true stands for; the remote page test passes
// false. The same name fills both name fields of the origin.
Status check(const std::string& key, const std::string& window) {
  auto grants = check_component_command(authority(), key, CommandOrigin{window, window, true});
  if (!grants) return grants.err();
  return ok_status();
}

TEST(Permissions, GrantsTheComponentCommandsToBothWindowsAndWindowControlToThePalette) {
  // A key may hold several records, so keys and records are counted apart: 139 records over 131
  // keys. A change to the granted permissions has to update both numbers where it affects them.
  std::size_t records = 0;
  for (const auto& [key, grants] : authority().allowed) records += grants.size();
  EXPECT_EQ(authority().allowed.size(), 131u);
  EXPECT_EQ(records, 139u);
  for (const char* key : {"plugin:window|show", "plugin:window|hide", "plugin:window|set_focus"}) {
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(authority().allowed.at(key).size(), 1u) << key;
    EXPECT_EQ(authority().allowed.at(key)[0].windows, std::vector<std::string>{"quick-paste"})
        << key;
  }
  EXPECT_TRUE(authority().denied.empty());
  EXPECT_FALSE(authority().app_manifest);
}

TEST(Permissions, AllowsAndRefusesByKeyAndWindow) {
  struct Case {
    const char* key;
    const char* window;
    bool allowed;
  };
  // Window names must match whole and by case: quick-paste-2 and Main get nothing. A command
  // without a record, such as search_all, is refused with the same message as one granted to a
  // different window.
  const Case cases[] = {
      {"plugin:window|get_all_windows", "main", true},
      {"plugin:window|get_all_windows", "quick-paste", true},
      {"plugin:window|internal_toggle_maximize", "quick-paste", true},
      {"plugin:window|show", "main", false},
      {"plugin:window|hide", "main", false},
      {"plugin:window|set_focus", "main", false},
      {"plugin:window|show", "quick-paste", true},
      {"plugin:window|hide", "quick-paste", true},
      {"plugin:window|set_focus", "quick-paste", true},
      {"plugin:window|show", "quick-paste-2", false},
      {"plugin:window|close", "quick-paste", false},
      {"plugin:window|start_dragging", "quick-paste", false},
      {"plugin:clipboard-manager|read_text", "main", true},
      {"plugin:clipboard-manager|read_image", "main", false},
      {"plugin:clipboard-manager|clear", "main", false},
      {"plugin:opener|open_url", "main", true},
      {"plugin:opener|open_path", "main", true},
      {"plugin:updater|check", "main", true},
      {"plugin:dialog|ask", "main", true},
      {"plugin:event|emit", "quick-paste", true},
      {"plugin:dialog|ask", "settings", false},
      {"plugin:window|get_all_windows", "Main", false},
      {"search_all", "main", false},
  };
  for (const auto& c : cases) {
    Status outcome = check(c.key, c.window);
    EXPECT_EQ(outcome.ok(), c.allowed) << c.key << " from " << c.window;
    if (!c.allowed) {
      EXPECT_EQ(outcome.error(), std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(Permissions, ARemotePageMatchesNoLocalGrant) {
  // The case table allows this same key and window for a local page, so the refusal comes from the
  // last field alone.
  auto grants = check_component_command(authority(), "plugin:dialog|ask", CommandOrigin{"main", "main", false});
  ASSERT_FALSE(grants);
  EXPECT_EQ(grants.error(), "Command plugin:dialog|ask not allowed by ACL");
}

TEST(Permissions, DuplicateRecordsBehaveLikeOne) {
  // Both records come back from the lookup, and having two neither blocks the command nor merges
  // them into one.
  ASSERT_EQ(authority().allowed.at("plugin:updater|check").size(), 2u);
  auto grants = check_component_command(authority(), "plugin:updater|check", CommandOrigin{"main", "main", true});
  ASSERT_TRUE(grants);
  EXPECT_EQ(grants->size(), 2u);
}

TEST(Permissions, ComponentKeysStartWithPlugin) {
  EXPECT_TRUE(is_component_command("plugin:opener|open_url"));
  EXPECT_FALSE(is_component_command("open_url"));
  EXPECT_FALSE(is_component_command("Plugin:opener|open_url"));
}

TEST(Permissions, OpenerScopeTakesWebMailAndTelephoneAddressesOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b", true}, {"http://localhost:8080/", true},
      {"mailto:someone@example.com", true}, {"tel:+4912345", true},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"HTTPS://EXAMPLE.COM", false}, {"ftp://example.com", false}, {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_allows(authority(), url), allowed) << url;
}

}  // namespace
}  // namespace penlore
