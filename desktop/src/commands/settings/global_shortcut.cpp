/*
 * Checks the shortcut texts, keeps the system-wide registration in step with the settings file and
 * turns a press into an event for the page. A change runs in a fixed order: check, load the old
 * settings, register, save. The old text loaded before registering is what both later failure
 * paths register again. The check and the registration share one parse rule, so a text read from
 * the stored settings has to meet it as well.
 */
#include "commands/settings/global_shortcut.h"

#include <array>
#include <map>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/accelerator.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

constexpr std::string_view kNeedsModifier =
    window_text("a system-wide shortcut must hold Ctrl, Alt or Super unless its key is F1 to F24");

// The text compared for conflicts: ASCII capitals lowered, spaces dropped.
std::string conflict_key(std::string_view text) {
  // "Ctrl + K" and "ctrl+k" both become "ctrl+k". Bytes outside A to Z and the space pass
  // unchanged, whatever the locale.
  std::string key;
  for (char c : text) {
    if (c == ' ') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// A bare or Shift-only letter, digit or named key would be taken from
// every program's typing.
bool usable_system_wide(const Accelerator& a) {
  return a.ctrl || a.alt || a.super || a.function_key > 0;
}

// The accelerator as the global search shortcut, or the description of why not.
Result<Accelerator> parse_global_search(std::string_view text) {
  auto parsed = parse_accelerator(text);
  if (!parsed) return parsed.err();
  if (!usable_system_wide(*parsed)) return make_error(std::string(kNeedsModifier));
  return parsed;
}

}  // namespace

Status check_shortcuts(const KeyboardShortcuts& s) {
  const std::array<std::pair<const char*, const std::string*>, 6> pairs = {{
      {"global_search", &s.global_search},
      {"app_search", &s.app_search},
      {"quick_note", &s.quick_note},
      {"find_in_document", &s.find_in_document},
      {"edit_selected", &s.edit_selected},
      {"delete_selected", &s.delete_selected},
  }};
  std::map<std::string, const char*> used;
  for (const auto& [name, text] : pairs) {
    // The global field is recognised by its address, not its text, so another field holding the
    // same text is still parsed by the looser rule.
    auto parsed = text == &s.global_search ? parse_global_search(*text) : parse_accelerator(*text);
    if (!parsed)
      return make_error(fmt::format(window_text("Invalid shortcut {}: {}"), name, parsed.error()));
    // emplace keeps the earlier entry on a duplicate, so `at->second` names the earlier field:
    // "Ctrl+N" for quick_note and "ctrl + n" for edit_selected are told in that order.
    auto [at, added] = used.emplace(conflict_key(*text), name);
    if (!added)
      return make_error(fmt::format(window_text("Shortcut conflict: {} and {}"), at->second, name));
  }
  return ok_status();
}

void on_global_shortcut(const AppHandle& app, const ShortcutEvent& event) {
  if (!event.pressed) return;
  WindowControl* windows = desktop_services().windows;
  if (!windows || !windows->bring_to_front("main", event.time)) return;
  emit_event(app, kGlobalShortcutSearchEvent, nullptr);
}

Status register_global_search_shortcut(const AppHandle& app, const std::string& accelerator) {
  if (auto parsed = parse_global_search(accelerator); !parsed) {
    return make_error(
        fmt::format(window_text("Invalid global search shortcut: {}"), parsed.error()));
  }
  GlobalShortcuts* shortcuts = desktop_services().shortcuts;
  if (!shortcuts) return make_error(window_text("Global shortcuts are not available"));
  // Comes after the checks above, since from here until the next call succeeds the program has no
  // global shortcut.
  shortcuts->unregister_all();
  // The callback holds its own copy of `app`, because it runs long after the caller's reference
  // may be gone.
  return shortcuts->register_shortcut(
      accelerator, [app](const ShortcutEvent& event) { on_global_shortcut(app, event); });
}

Status register_shortcuts_from_settings(const AppHandle& app) {
  return register_global_search_shortcut(app, load_desktop_settings().shortcuts.global_search);
}

Result<std::string> set_shortcuts(const AppHandle& app, const KeyboardShortcuts& shortcuts) {
  if (Status checked = check_shortcuts(shortcuts); !checked) return checked.err();
  DesktopSettings settings = load_desktop_settings();
  // A copy: `settings.shortcuts` is overwritten below, and a failed save still needs the old text.
  const std::string old_global = settings.shortcuts.global_search;
  // Registering before saving keeps a text that cannot be registered out of the file.
  if (Status registered = register_global_search_shortcut(app, shortcuts.global_search);
      !registered) {
    (void)register_global_search_shortcut(app, old_global);
    return registered.err();
  }
  settings.shortcuts = shortcuts;
  if (Status saved = save_desktop_settings(settings); !saved) {
    (void)register_global_search_shortcut(app, old_global);
    return saved.err();
  }
  return std::string("ok");
}

void register_shortcut_commands(CommandTable& table) {
  table.add(quick_command("set_shortcuts", set_shortcuts, injected_app(),
                          arg<KeyboardShortcuts>("shortcuts")));
}

}  // namespace penlore
