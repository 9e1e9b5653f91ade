/*
 * Builds the table of which window may call which component command, and answers checks against
 * it. build_permission_authority expands the static component table into keys of the form
 * "plugin:component|command", each holding one or more grants, and adds the URL patterns for the
 * opener. check_component_command looks a key up and returns the grants that match the caller's
 * origin, or a refusal; opener_allows tests a URL against the patterns separately. A command or
 * URL that nothing grants is refused.
 */
#include "permissions.h"

#include <fnmatch.h>


namespace penlore {
namespace {

// The commands each component grants, by the permission sets the pages are
// given: every built-in component's default set, the default sets of the
// registered components, and the single grants on top. A command listed in
// `twice` is granted by its default set and once more one by one, so it holds
// two identical records.
struct ComponentGrants {
  std::string_view key;  // component key without the "core:" prefix of built-ins
  std::vector<std::string_view> commands;
  // Each name here also stands in `commands`; build_permission_authority appends a second grant
  // for it to the same key.
  std::vector<std::string_view> twice;
};

// Built on the first call and shared afterwards. A command added to this table is granted to both
// windows, so one meant for a single window needs its own list, as kQuickPasteWindowCommands is.
const std::vector<ComponentGrants>& granted_components() {
  static const std::vector<ComponentGrants> table = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "shell_version"},
       {}},
      {"autostart", {"disable", "enable", "is_enabled"}, {"disable", "enable", "is_enabled"}},
      {"clipboard-manager", {"read_text", "write_text"}, {}},
      {"dialog", {"ask", "choose", "confirm", "message", "open", "save"}, {}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"global-shortcut", {"is_registered", "register", "unregister"}, {}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"log", {"log"}, {}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"},
       {}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "request_permission",
        "show"},
       {"is_permission_granted", "notify", "request_permission"}},
      {"opener", {"open_path", "open_url", "reveal_item_in_dir"}, {}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {}},
      {"process", {"exit", "restart"}, {}},
      {"resources", {"close"}, {}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {}},
      {"updater", {"check", "download", "download_and_install", "install"},
       {"check", "download_and_install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
       {}},
      {"window",
       {"available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
        "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
        "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
        "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
        "scale_factor", "theme", "title"},
       {}},
  };
  return table;
}

PermissionGrant local_grant_for_both_windows() {
  return PermissionGrant{ExecutionContext::local, {"main", "quick-paste"}, {}, std::nullopt};
}

// The palette hides itself and brings the main window forward; no other page
// may show, hide or focus a window.
constexpr std::string_view kQuickPasteWindowCommands[] = {"show", "hide", "set_focus"};

PermissionGrant local_grant_for_quick_paste() {
  return PermissionGrant{ExecutionContext::local, {"quick-paste"}, {}, std::nullopt};
}

bool glob_matches(const std::string& pattern, const std::string& text) {
  return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

bool grant_matches(const PermissionGrant& grant, const CommandOrigin& origin) {
  // A local record matches only pages the shell serves itself; remote records
  // (none are granted) would need the page address, which a local check never has.
  if ((grant.context == ExecutionContext::local) != origin.local) return false;
  // A match on either the webview or the window is enough; a grant with both lists empty matches
  // nothing.
  for (const auto& pattern : grant.webviews) {
    if (glob_matches(pattern, origin.webview)) return true;
  }
  for (const auto& pattern : grant.windows) {
    if (glob_matches(pattern, origin.window)) return true;
  }
  return false;
}

}  // namespace

PermissionAuthority build_permission_authority() {
  PermissionAuthority authority;
  for (const auto& component : granted_components()) {
    for (auto command : component.commands) {
      auto key = "plugin:" + std::string(component.key) + "|" + std::string(command);
      authority.allowed[key].push_back(local_grant_for_both_windows());
    }
    // After this, "plugin:updater|check" holds two equal grants, and a check from a permitted
    // window returns both.
    for (auto command : component.twice) {
      auto key = "plugin:" + std::string(component.key) + "|" + std::string(command);
      authority.allowed[key].push_back(local_grant_for_both_windows());
    }
  }
  // These three are absent from the "window" row of the table, so the palette's grant is the only
  // one under their keys and the main window is refused.
  for (auto command : kQuickPasteWindowCommands) {
    authority.allowed["plugin:window|" + std::string(command)].push_back(
        local_grant_for_quick_paste());
  }
  ScopeRules opener;
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    opener.allow.push_back(Json{{"url", pattern}});
  }
  authority.component_scopes.emplace("opener", std::move(opener));
  return authority;
}

bool is_component_command(std::string_view key) { return key.starts_with("plugin:"); }

Result<std::vector<PermissionGrant>> check_component_command(const PermissionAuthority& authority,
                                                             std::string_view key,
                                                             const CommandOrigin& origin) {
  auto refusal = make_error("Command " + std::string(key) + " not allowed by ACL");
  std::string name(key);
  // A denied key is refused before its grants are looked at, so a denial outweighs them.
  // build_permission_authority adds no denials.
  if (authority.denied.count(name)) return refusal;
  auto found = authority.allowed.find(name);
  if (found == authority.allowed.end()) return refusal;
  std::vector<PermissionGrant> matching;
  for (const auto& grant : found->second) {
    if (grant_matches(grant, origin)) matching.push_back(grant);
  }
  // A key can be known and still not fit the caller: "plugin:window|hide" from "main" finds a
  // grant for "quick-paste" alone. The refusal text is the same as for an unknown command.
  if (matching.empty()) return refusal;
  return matching;
}

bool opener_allows(const PermissionAuthority& authority, std::string_view url) {
  auto scope = authority.component_scopes.find("opener");
  if (scope == authority.component_scopes.end()) return false;
  std::string text(url);
  auto fits = [&](const std::vector<Json>& rules) {
    for (const auto& rule : rules) {
      // A rule without a string under "url" is passed over, so it neither allows nor denies.
      if (rule.contains("url") && rule["url"].is_string() &&
          glob_matches(rule["url"].get<std::string>(), text)) {
        return true;
      }
    }
    return false;
  };
  // A URL needs an allow match and no deny match; an empty allow list refuses everything.
  return fits(scope->second.allow) && !fits(scope->second.deny);
}

}  // namespace penlore
