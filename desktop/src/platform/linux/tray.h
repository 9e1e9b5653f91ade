// The tray icon with its menu, the main window's close rule and the
// global search shortcut. Created once by `setup_tray` during set-up; every
// handler runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/events.h"
#include "platform/shell_texts.h"
#include "utils/result.h"

namespace penlore::gtk {

class GtkShell;

// What the tray drives elsewhere in the program.
struct TrayActions {
  // The stored clipboard auto-start setting (false when unset).
  std::function<bool()> clipboard_autostart;
  // The clipboard watcher's running flag.
  std::function<bool()> clipboard_running;
  // The clipboard auto-start; the menu item asks the main window to start it.
  std::function<void(const AppHandle&)> start_clipboard;
  std::function<void(const AppHandle&)> stop_clipboard;
  // Start the detached sync and capture threads of the tray items.
  std::function<void(const AppHandle&)> sync;
  std::function<void(const AppHandle&)> capture;
  // Registers the global search shortcut from the settings for this application.
  std::function<Status(const AppHandle&)> register_global_search;
};

// Builds the tray (menu, icon) in the shell's language, the clipboard-label
// and language listeners, the main window's close handler, the global
// shortcut and the clipboard auto-start thread. Fails when the icon cannot be
// written.
Status setup_tray(const std::shared_ptr<GtkShell>& shell, TrayActions actions);

// The menu handler, by item id ("open", "quick-paste", "sync", "capture",
// "clipboard", "quit").
void on_tray_menu_event(const std::string& id);

// The label the clipboard item shows now.
std::string tray_clipboard_label();

}  // namespace penlore::gtk
