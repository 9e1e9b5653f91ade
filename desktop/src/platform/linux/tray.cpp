/*
 * Builds the indicator menu and routes its clicks by item id to the shell, the windows or the
 * callbacks in `TrayActions`. One process-wide `Tray` holds the shell, the callbacks and the menu
 * items, so the free functions and captureless handlers here work only on what `setup_tray` stored
 * first. The clipboard item is the one label that depends on state as well as language: clicks,
 * language changes and clipboard update events all refresh it from the watcher's running flag.
 */
#include "platform/linux/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lib/thread_guard.h"
#include "platform/desktop_services.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/shell.h"
#include "platform/linux/web_window.h"

namespace penlore::gtk {
namespace {

struct Tray {
  // Weak, because this static outlives the shell and must not keep it alive; users lock it and
  // cope with an empty result.
  std::weak_ptr<GtkShell> shell;
  TrayActions actions;
  AppIndicator* indicator = nullptr;
  // The fixed items with their label's field, to relabel them when the
  // language changes.
  std::vector<std::pair<GtkWidget*, const char* TrayTexts::*>> items;
  // Kept out of `items`, since its text is chosen by the watcher's state and not by one fixed
  // field.
  GtkWidget* clipboard_item = nullptr;
  const TrayTexts* texts = &tray_texts("en");
};

// The tray lives until the process ends.
Tray& tray() {
  static Tray instance;
  return instance;
}

AppHandle handle() { return tray().shell.lock(); }

// An unset callback counts as not running.
bool clipboard_on() {
  const auto& a = tray().actions;
  return a.clipboard_running && a.clipboard_running();
}

void set_clipboard_label(bool on) {
  if (tray().clipboard_item) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(tray().clipboard_item), clipboard_label(*tray().texts, on));
  }
}

// Relabels every item in `lang`; the clipboard item keeps showing the
// watcher's state.
void relabel(std::string_view lang) {
  // The new table has to be stored first: `set_clipboard_label` reads it from the tray, not from
  // `lang`.
  tray().texts = &tray_texts(lang);
  for (const auto& [item, label] : tray().items) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(item), tray().texts->*label);
  }
  set_clipboard_label(clipboard_on());
}

void bring_main_to_front() {
  if (auto* windows = desktop_services().windows) windows->bring_to_front("main", 0);
}

// The palette starts empty each time it is summoned; the window takes the
// time of the click so that it comes forward with the keyboard focus.
void summon_quick_paste(GtkShell& shell) {
  if (!shell.find_window("quick-paste")) return;
  // The event goes out before the window is raised, so the page is told to reset ahead of being
  // brought forward.
  shell.emit(kQuickPasteShowEvent, nullptr);
  if (auto* windows = desktop_services().windows) {
    windows->bring_to_front("quick-paste", gtk_get_current_event_time());
  }
}

// The default window icon as a PNG the indicator can name.
Result<std::filesystem::path> write_icon(const AppContext& context) {
  const auto& icon = context.default_window_icon;
  GCharPtr dir(g_build_filename(g_get_user_cache_dir(), context.config.identifier.c_str(), "tray", nullptr));
  std::error_code ec;
  std::filesystem::create_directories(dir.get(), ec);
  if (ec) return make_error(ec.message());
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  // Four bytes per pixel with alpha and no row padding: an icon 32 pixels wide has a row stride of
  // 128 bytes.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                         static_cast<int>(icon.width * 4)));
  std::filesystem::path file = std::filesystem::path(dir.get()) / "penlore-tray.png";
  ErrorSlot error;
  if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", error.out(), nullptr)) return make_error(error.message());
  return file;
}

GtkWidget* add_item(GtkWidget* menu, const char* id, const char* label) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  // The item owns this copy of the id and frees it with itself, so the handler can read it for as
  // long as the item can be activated.
  g_object_set_data_full(G_OBJECT(item), "penlore-id", g_strdup(id), g_free);
  g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer) {
                     on_tray_menu_event(static_cast<const char*>(g_object_get_data(G_OBJECT(activated), "penlore-id")));
                   }),
                   nullptr);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
  return item;
}

void add_fixed_item(GtkWidget* menu, const char* id, const char* TrayTexts::*label) {
  tray().items.emplace_back(add_item(menu, id, tray().texts->*label), label);
}

}  // namespace

std::string tray_clipboard_label() {
  if (!tray().clipboard_item) return "";
  return gtk_menu_item_get_label(GTK_MENU_ITEM(tray().clipboard_item));
}

void on_tray_menu_event(const std::string& id) {
  auto shell = tray().shell.lock();
  if (!shell) return;
  const auto& actions = tray().actions;
  if (id == "open") {
    // Without a main window the click does nothing.
    if (shell->find_window("main")) bring_main_to_front();
  } else if (id == "quick-paste") {
    summon_quick_paste(*shell);
  } else if (id == "sync") {
    if (actions.sync) actions.sync(shell);
  } else if (id == "capture") {
    if (actions.capture) actions.capture(shell);
  } else if (id == "clipboard") {
    // Stopping is immediate. A start goes through the main window, brought
    // up on the clipboard page, which shows the privacy notice first while
    // the user never accepted it.
    bool running = actions.clipboard_running && actions.clipboard_running();
    if (running && actions.stop_clipboard) actions.stop_clipboard(shell);
    if (!running && shell->find_window("main")) bring_main_to_front();
    // Read again after the stop, so the label shows the state reached, while the event below
    // reports the action chosen from the state before it. A click while running thus sends "stop"
    // even though the flag may already be false.
    set_clipboard_label(clipboard_on());
    shell->emit(kTrayToggleClipboardEvent, Json{{"action", running ? "stop" : "start"}});
  } else if (id == "quit") {
    shell->quit_through_page(kQuitRequestedEvent, std::nullopt);
  }
}

Status setup_tray(const std::shared_ptr<GtkShell>& shell, TrayActions actions) {
  tray().shell = shell;
  tray().actions = std::move(actions);
  // `actions` has been moved from, so the rest of the set-up reads the callbacks through this
  // reference.
  const auto& acts = tray().actions;

  tray().texts = &tray_texts(shell->language());
  GtkWidget* menu = gtk_menu_new();
  add_fixed_item(menu, "open", &TrayTexts::open);
  add_fixed_item(menu, "quick-paste", &TrayTexts::quick_paste);
  add_fixed_item(menu, "sync", &TrayTexts::sync);
  add_fixed_item(menu, "capture", &TrayTexts::capture);
  // The watcher has not been started by this set-up yet, so the first label follows the setting:
  // with auto-start on, the item already reads as running. The thread at the end corrects it if
  // the start does not succeed.
  bool autostart = acts.clipboard_autostart && acts.clipboard_autostart();
  tray().clipboard_item = add_item(menu, "clipboard", clipboard_label(*tray().texts, autostart));
  add_fixed_item(menu, "quit", &TrayTexts::quit);

  auto icon = write_icon(shell->context());
  if (!icon) {
    gtk_widget_destroy(menu);
    return icon.err();
  }
  // The indicator looks the icon up by name within a directory, so "penlore-tray.png" is passed as
  // "penlore-tray" plus its parent path.
  AppIndicator* indicator = app_indicator_new_with_path("penlore", icon->stem().c_str(),
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                        icon->parent_path().c_str());
  app_indicator_set_title(indicator, "Penlore");
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  tray().indicator = indicator;

  // Both listeners are in place before the auto-start thread is spawned, so its update event finds
  // a receiver.
  shell->listen(kTrayClipboardUpdateEvent, [](const Json&) { set_clipboard_label(clipboard_on()); });
  shell->listen(kLanguageChangedEvent, [](const Json&) {
    if (auto shell = tray().shell.lock()) relabel(shell->language());
  });

  if (WebWindow* main = shell->find_window("main")) {
    // Returning true stops the toolkit from destroying the window, so closing only hides it and
    // "open" can bring it back. This is set after the indicator exists: if the icon fails, set-up
    // returns earlier and the window is not left hidden without a tray.
    main->set_close_handler([main] {
      main->hide();
      return true;
    });
  }

  if (acts.register_global_search) {
    // A failed registration is only logged; the tray is still set up.
    Status registered = acts.register_global_search(shell);
    if (!registered) spdlog::warn("Failed to register global shortcuts: {}", registered.error());
  }

  // This body runs away from the main thread, so it does not touch the menu widgets itself: it
  // emits the update event and leaves the relabelling to the listener above. The event is sent
  // even when auto-start is off or no start callback is set.
  spawn_detached("autostart_clipboard_watch", [] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto& a = tray().actions;
    if (a.clipboard_autostart && a.clipboard_autostart() && a.start_clipboard) a.start_clipboard(handle());
    // The label was made from the setting; whatever the start did, it now
    // follows the watcher's real state.
    emit_event(handle(), kTrayClipboardUpdateEvent, nullptr);
  }, BackgroundKind::long_lived);
  return ok_status();
}

}  // namespace penlore::gtk
