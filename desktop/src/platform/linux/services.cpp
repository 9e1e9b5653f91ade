#include "platform/linux/services.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <keybinder.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include "platform/accelerator.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/shell.h"
#include "platform/linux/web_window.h"

namespace penlore::gtk {

LibnotifyNotifier::LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

Status LibnotifyNotifier::show(const std::string& title, const std::optional<std::string>& body) {
  return call_on_main([&]() -> Status {
    if (!notify_is_initted() && !notify_init(app_name_.c_str())) {
      return make_error("Failed to initialise desktop notifications");
    }
    GObjectPtr<NotifyNotification> notification(
        notify_notification_new(title.c_str(), body && !body->empty() ? body->c_str() : nullptr, nullptr));
    ErrorSlot error;
    if (!notify_notification_show(notification.get(), error.out())) return make_error(error.message());
    return ok_status();
  });
}

Result<std::optional<std::string>> GtkClipboardAccess::read_text() {
  return call_on_main([]() -> Result<std::optional<std::string>> {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GCharPtr text(gtk_clipboard_wait_for_text(clipboard));
    if (!text) return std::optional<std::string>();
    return std::optional<std::string>(text.get());
  });
}

Status GtkClipboardAccess::write_text(const std::string& text) {
  return call_on_main([&]() -> Status {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(clipboard);
    return ok_status();
  });
}

Result<std::optional<ClipboardImage>> GtkClipboardAccess::read_image() {
  return call_on_main([]() -> Result<std::optional<ClipboardImage>> {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GObjectPtr<GdkPixbuf> pixbuf(gtk_clipboard_wait_for_image(clipboard));
    if (!pixbuf) return std::optional<ClipboardImage>();
    GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_get_has_alpha(pixbuf.get())
                                   ? GDK_PIXBUF(g_object_ref(pixbuf.get()))
                                   : gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    ClipboardImage image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    image.rgba.reserve(std::size_t(image.width) * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const guint8* row = pixels + std::size_t(y) * stride;
      image.rgba.insert(image.rgba.end(), row, row + std::size_t(image.width) * 4);
    }
    return std::optional<ClipboardImage>(std::move(image));
  });
}

Status GioOpener::open_url(const std::string& url) {
  return call_on_main([&]() -> Status {
    ErrorSlot error;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) return make_error(error.message());
    return ok_status();
  });
}

Status GioOpener::open_path(const std::string& path) {
  ErrorSlot error;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
  if (!uri) return make_error(error.message());
  return open_url(uri.get());
}

Status GioOpener::reveal(const std::string& path) {
  ErrorSlot error;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
  if (!uri) return make_error(error.message());
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (bus) {
    const char* uris[] = {uri.get(), nullptr};
    GVariantPtr result(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    if (result) return ok_status();
  }
  // No file manager answers the request: open the folder that holds the file.
  GCharPtr parent(g_path_get_dirname(path.c_str()));
  return open_path(parent.get());
}

namespace {
void on_keybinding(const char*, void* data) {
  // The key grabber reports presses only; the event's time is known while
  // its handler runs.
  ShortcutEvent event{true, keybinder_get_current_event_time()};
  (*static_cast<std::function<void(const ShortcutEvent&)>*>(data))(event);
}
}  // namespace

// Raw matching: the bound modifiers are compared as pressed, so Shift in a
// binding is not taken as consumed by the key.
KeybinderShortcuts::KeybinderShortcuts() {
  keybinder_init();
  keybinder_set_use_cooked_accelerators(FALSE);
}

KeybinderShortcuts::~KeybinderShortcuts() { unregister_all(); }

Status KeybinderShortcuts::register_shortcut(const std::string& accelerator,
                                             std::function<void(const ShortcutEvent&)> handler) {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return parsed.err();
  auto binding = accelerator_keybinding(*parsed);
  return call_on_main([&]() -> Status {
    if (bound_.count(binding)) {
      keybinder_unbind_all(binding.c_str());
      bound_.erase(binding);
    }
    auto stored = std::make_unique<std::function<void(const ShortcutEvent&)>>(std::move(handler));
    if (!keybinder_bind(binding.c_str(), on_keybinding, stored.get())) {
      return make_error("Failed to register " + accelerator + ": the key combination is taken or cannot be grabbed");
    }
    bound_.emplace(binding, std::move(stored));
    return ok_status();
  });
}

void KeybinderShortcuts::unregister_all() {
  call_on_main([&] {
    for (const auto& [binding, handler] : bound_) keybinder_unbind_all(binding.c_str());
    bound_.clear();
  });
}

bool ShellWindowControl::bring_to_front(const std::string& label, std::uint32_t event_time) {
  return call_on_main([&] {
    WebWindow* window = shell_.find_window(label);
    if (!window) return false;
    window->show();
    window->unminimize();
    window->focus(event_time);
    return true;
  });
}

Status ShellWindowControl::print(const std::string& label) {
  return call_on_main([&]() -> Status {
    WebWindow* window = shell_.find_window(label);
    if (!window) return make_error("window not found: " + label);
    GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(window->web_view()));
    webkit_print_operation_run_dialog(operation.get(), window->gtk_window());
    return ok_status();
  });
}

LinuxServices::LinuxServices(GtkShell& shell, std::filesystem::path executable)
    : notifier("Penlore"), windows(shell), start_at_login(std::move(executable), {"--hidden"}) {}

DesktopServices LinuxServices::services() {
  return DesktopServices{&notifier, &clipboard, &opener, &shortcuts, &windows, &start_at_login};
}

}  // namespace penlore::gtk
