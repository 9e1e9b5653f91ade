// The six keyboard shortcuts of the settings page and the system-wide search
// shortcut.
//
// `set_shortcuts` checks all six, registers the new global search shortcut,
// stores them, and puts the old registration back when anything fails. The
// other five act only inside the main window: the page reads them with the
// settings, so this side only checks and stores them.
//
// Registration goes through the desktop services' `GlobalShortcuts`; at most
// one global shortcut of the program is registered at a time. Called on the
// user-interface thread (quick command, tray set-up).
#pragma once

#include <string>

#include "commands/settings/desktop_settings.h"
#include "lib/command_table.h"
#include "lib/events.h"
#include "platform/desktop_services.h"
#include "utils/result.h"

namespace penlore {

// Checks the six texts in field order and stops at the first fault:
// "Invalid shortcut {field}: {parser's description}"; the global search
// shortcut without Ctrl, Alt or Super on a key other than F1 to F24 (it
// would take that key from every program) as an invalid shortcut too; or
// "Shortcut conflict: {earlier field} and {later field}" when two texts are
// equal once ASCII capitals are lowered and spaces dropped.
Status check_shortcuts(const KeyboardShortcuts& shortcuts);

// Replaces every global shortcut of the program with `accelerator`, whose
// presses run `on_global_shortcut` for `app`. Fails with "Invalid global
// search shortcut: " and the description (the registration unchanged), or
// with the component's own failure (then no global shortcut remains).
Status register_global_search_shortcut(const AppHandle& app, const std::string& accelerator);

// The stored `global_search` registered by `register_global_search_shortcut`.
Status register_shortcuts_from_settings(const AppHandle& app);

// On a press: brings the main window forward with the key event's time and,
// when that window exists, emits `global-shortcut-search` (null) through
// `app`. Releases are ignored.
void on_global_shortcut(const AppHandle& app, const ShortcutEvent& event);

// The command: check, register the new global search shortcut (on failure
// the old one again, nothing stored), store the six texts as given (on
// failure the old one registered again). "ok" or the first failure's text.
Result<std::string> set_shortcuts(const AppHandle& app, const KeyboardShortcuts& shortcuts);

// set_shortcuts.
void register_shortcut_commands(CommandTable& table);

}  // namespace penlore
