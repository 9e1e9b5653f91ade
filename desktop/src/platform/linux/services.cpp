#include "platform/linux/services.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <keybinder.h>
#include <libnotify/notify.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string_view>

#include "platform/accelerator.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/shell.h"
#include "platform/linux/web_window.h"
#include "utils/png_image.h"
#include "utils/unicode.h"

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

namespace {

// What the clipboard offers after `write_image`, until another program takes it.
struct ImageOffer {
  GObjectPtr<GdkPixbuf> pixbuf;
  std::string text;
};

enum OfferTarget : guint { kOfferImage = 1, kOfferText = 2 };

void hand_out_offer(GtkClipboard*, GtkSelectionData* selection, guint target, gpointer data) {
  const auto* offer = static_cast<const ImageOffer*>(data);
  if (target == kOfferImage) {
    gtk_selection_data_set_pixbuf(selection, offer->pixbuf.get());
  } else {
    gtk_selection_data_set_text(selection, offer->text.c_str(), static_cast<gint>(offer->text.size()));
  }
}

void forget_offer(GtkClipboard*, gpointer data) { delete static_cast<ImageOffer*>(data); }

}  // namespace

Status GtkClipboardAccess::write_image(const ClipboardImage& image, const std::string& text) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t(image.width) * image.height * 4) {
    return make_error("Invalid image");
  }
  return call_on_main([&]() -> Status {
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    auto* offer = new ImageOffer{
        GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(image.width),
                                                        static_cast<int>(image.height),
                                                        static_cast<int>(image.width * 4))),
        text};
    g_bytes_unref(bytes);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_image_targets(list, kOfferImage, TRUE);
    gtk_target_list_add_text_targets(list, kOfferText);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const gboolean taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                       hand_out_offer, forget_offer, offer);
    gtk_target_table_free(targets, count);
    if (!taken) {
      delete offer;
      return make_error("The clipboard refused the image");
    }
    // A clipboard manager keeps the content once this program ends.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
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

namespace {

// The target a password manager offers beside a secret it put on the
// clipboard, with the value "secret".
constexpr const char* kPasswordHintTarget = "x-kde-passwordManagerHint";
constexpr const char* kPngTarget = "image/png";

// One asynchronous read: the main thread's callbacks fill it in, the
// watcher's thread waits for it. Shared, so that an answer that comes after
// the watcher gave up lands in a live object.
template <typename T>
struct PendingRead {
  std::promise<T> done;
  bool secret = false;
  // False: a text read stops after the owner's targets, answering whether it
  // offers text (an empty text) and the password hint; the text itself is
  // read elsewhere, with a bound.
  bool fetch_text = true;
};
template <typename T>
using PendingPtr = std::shared_ptr<PendingRead<T>>;

// The callback data: a heap copy of the shared pointer, freed by the last
// callback of the chain.
template <typename T>
PendingPtr<T>& pending_of(gpointer data) {
  return *static_cast<PendingPtr<T>*>(data);
}
template <typename T>
void finish(gpointer data, T value) {
  std::unique_ptr<PendingPtr<T>> owned(static_cast<PendingPtr<T>*>(data));
  (*owned)->done.set_value(std::move(value));
}

bool offers(GdkAtom* atoms, gint count, GdkAtom wanted) {
  for (gint i = 0; i < count; ++i) {
    if (atoms[i] == wanted) return true;
  }
  return false;
}

std::string_view selection_bytes(GtkSelectionData* data) {
  const guchar* bytes = data ? gtk_selection_data_get_data(data) : nullptr;
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (!bytes || length <= 0) return {};
  return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

using TextRead = std::optional<ClipboardText>;

void on_watched_text(GtkClipboard*, const gchar* text, gpointer data) {
  const bool secret = pending_of<TextRead>(data)->secret;
  finish<TextRead>(data, text ? TextRead(ClipboardText{text, secret}) : TextRead());
}

// The owner offers text: read it, or answer that it is offered.
void request_watched_text(GtkClipboard* clipboard, gpointer data) {
  const auto& pending = pending_of<TextRead>(data);
  if (pending->fetch_text) {
    gtk_clipboard_request_text(clipboard, on_watched_text, data);
  } else {
    finish<TextRead>(data, TextRead(ClipboardText{{}, pending->secret}));
  }
}

void on_password_hint(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
  pending_of<TextRead>(data)->secret = selection_bytes(selection) == "secret";
  request_watched_text(clipboard, data);
}

void on_text_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer data) {
  // An owner that offers no text is not asked for it: some answer every
  // target with their one content (an image of megabytes sent as "text").
  if (!atoms || !gtk_targets_include_text(atoms, count)) {
    finish<TextRead>(data, TextRead());
    return;
  }
  const GdkAtom hint = gdk_atom_intern_static_string(kPasswordHintTarget);
  if (offers(atoms, count, hint)) {
    gtk_clipboard_request_contents(clipboard, hint, on_password_hint, data);
  } else {
    request_watched_text(clipboard, data);
  }
}

using PngRead = std::optional<std::string>;

void on_png(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  const std::string_view bytes = selection_bytes(selection);
  finish<PngRead>(data, bytes.empty() ? PngRead() : PngRead(std::string(bytes)));
}

void on_image_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer data) {
  const GdkAtom png = gdk_atom_intern_static_string(kPngTarget);
  if (offers(atoms, count, png)) {
    gtk_clipboard_request_contents(clipboard, png, on_png, data);
  } else {
    finish<PngRead>(data, PngRead());
  }
}

// Asks the clipboard's owner for its targets on the main thread, continues
// with `on_targets`, and waits up to `timeout` for the answer: the answer,
// or `timed_out`. The wait covers the main thread's own delay in taking the
// request up, which a busy machine makes long.
template <typename T>
WatchRead<T> ask_owner(std::chrono::milliseconds timeout, GtkClipboardTargetsReceivedFunc on_targets,
                       bool fetch_text = true) {
  // Waiting on the main thread would wait for itself.
  if (on_main_thread()) return {};
  auto pending = std::make_shared<PendingRead<std::optional<T>>>();
  pending->fetch_text = fetch_text;
  auto answer = pending->done.get_future();
  run_on_main([pending, on_targets] {
    gtk_clipboard_request_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_targets,
                                  new PendingPtr<std::optional<T>>(pending));
  });
  if (answer.wait_for(timeout) != std::future_status::ready) return {std::nullopt, true};
  return {answer.get()};
}

void on_owner_change(GtkClipboard*, GdkEvent*, gpointer count) {
  ++*static_cast<std::atomic<std::uint64_t>*>(count);
}

void on_requested_text(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<Clipboard::TextAnswer> done(static_cast<Clipboard::TextAnswer*>(data));
  (*done)(text ? std::optional<std::string>(text) : std::optional<std::string>());
}

}  // namespace

void GtkClipboardAccess::request_text(TextAnswer done) {
  run_on_main([done = std::move(done)]() mutable {
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_requested_text,
                               new TextAnswer(std::move(done)));
  });
}

WatchRead<ClipboardText> GtkClipboardAccess::watch_text(std::chrono::milliseconds timeout,
                                                        std::uint64_t max_bytes) {
  if (!x11_text_) return ask_owner<ClipboardText>(timeout, on_text_targets);
  // GTK asks for the targets and the password hint; the text itself comes
  // through the bounded reader.
  WatchRead<ClipboardText> offered = ask_owner<ClipboardText>(timeout, on_text_targets, false);
  if (!offered.content) return offered;
  WatchRead<X11TextRead> read;
  {
    std::lock_guard lock(x11_mutex_);
    read = x11_text_->read(timeout, max_bytes);
  }
  if (read.timed_out) return {std::nullopt, true};
  // An owner that offers text but no UTF8_STRING (older programs) is read
  // by GTK, which converts the other text forms.
  if (!read.content) return ask_owner<ClipboardText>(timeout, on_text_targets);
  const bool secret = offered.content->secret;
  if (read.content->over_limit) {
    return {ClipboardText{{}, secret, std::max<std::uint64_t>(read.content->size, max_bytes + 1)}};
  }
  return {ClipboardText{lossy_utf8(read.content->text), secret}};
}

WatchRead<ClipboardImage> GtkClipboardAccess::watch_image(std::chrono::milliseconds timeout,
                                                          std::uint64_t max_pixels) {
  WatchRead<std::string> png;
  if (x11_text_) {
    // GTK would read an offer whole, however large: on X11 the bounded
    // reader takes it, and one past the bound is not read at all.
    WatchRead<X11TextRead> read;
    {
      std::lock_guard lock(x11_mutex_);
      read = x11_text_->read(timeout, kMaxWatchedImageBytes, kPngTarget);
    }
    if (read.timed_out) return {std::nullopt, true};
    if (!read.content || read.content->text.empty()) {
      if (read.content && read.content->over_limit) {
        spdlog::warn("clipboard image skipped: {} bytes, more than the {} bytes a screenshot may hold",
                     read.content->size, kMaxWatchedImageBytes);
      }
      return {};
    }
    png.content = std::move(read.content->text);
  } else {
    png = ask_owner<std::string>(timeout, on_image_targets);
    if (png.timed_out) return {std::nullopt, true};
  }
  if (!png.content) return {};
  PngSize size;
  auto pixels = decode_png_rgba(*png.content, max_pixels, size);
  if (pixels) return {ClipboardImage{size.width, size.height, std::move(*pixels)}};
  // Too large to keep: its size alone, so that the refusal can say it.
  if (std::uint64_t(size.width) * size.height > max_pixels) return {ClipboardImage{size.width, size.height, {}}};
  return {};
}

std::optional<std::uint64_t> GtkClipboardAccess::owner_changes() {
  if (!owner_known_.load()) return std::nullopt;
  return owner_count_.load();
}

void GtkClipboardAccess::follow_owner() {
  GdkDisplay* display = gdk_display_get_default();
  x11_text_ = x11_text_reader(display);
  if (!display || !gdk_display_supports_selection_notification(display)) return;
  g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change", G_CALLBACK(on_owner_change),
                   &owner_count_);
  owner_known_.store(true);
}

Status GioOpener::open_url(const std::string& url) {
  return call_on_main([&]() -> Status {
    ErrorSlot error;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) return make_error(error.message());
    return ok_status();
  });
}

namespace {

// A program started for a file, followed until it ends.
struct OpenedProgram {
  EventEmitter* events;
  std::string program;
  std::string path;
};

void on_opened_program_end(GPid pid, gint status, gpointer data) {
  std::unique_ptr<OpenedProgram> opened(static_cast<OpenedProgram*>(data));
  g_spawn_close_pid(pid);
  ErrorSlot failure;
  if (g_spawn_check_wait_status(status, failure.out())) return;
  opened->events->emit(kOpenedProgramFailedEvent, Json{{"program", opened->program},
                                                         {"path", opened->path},
                                                         {"reason", failure.message()}});
}

void follow_opened_program(GDesktopAppInfo*, GPid pid, gpointer data) {
  const auto* opened = static_cast<const OpenedProgram*>(data);
  g_child_watch_add(pid, on_opened_program_end, new OpenedProgram(*opened));
}

}  // namespace

Status GioOpener::open_path(const std::string& path) {
  return call_on_main([&]() -> Status {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    ErrorSlot error;
    GObjectPtr<GAppInfo> app(g_file_query_default_handler(file.get(), nullptr, error.out()));
    if (!app) return make_error(error.message());
    const std::string program = g_app_info_get_display_name(app.get());
    GCharPtr uri(g_file_get_uri(file.get()));
    GList uris{uri.get(), nullptr, nullptr};
    const bool launched =
        G_IS_DESKTOP_APP_INFO(app.get())
            ? [&] {
                // The processes it starts are reaped by the watch that follows each.
                OpenedProgram opened{&events_, program, path};
                return g_desktop_app_info_launch_uris_as_manager(
                    G_DESKTOP_APP_INFO(app.get()), &uris, nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                    nullptr, nullptr, follow_opened_program, &opened, error.out());
              }()
            : g_app_info_launch_uris(app.get(), &uris, nullptr, error.out());
    if (!launched) return make_error(fmt::format("{}: {}", program, error.message()));
    return ok_status();
  });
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

namespace {

// One print operation, kept alive by its own reference until it has ended;
// its outcome goes to the thread that waits for it.
struct PrintRun {
  GObjectPtr<WebKitPrintOperation> operation;
  std::promise<Status> outcome;
  std::optional<std::string> failure;

  static void on_failed(WebKitPrintOperation*, GError* error, gpointer self) {
    static_cast<PrintRun*>(self)->failure =
        error && error->message ? error->message : "Printing failed";
  }
  static void on_finished(WebKitPrintOperation*, gpointer self) {
    auto* run = static_cast<PrintRun*>(self);
    run->end(run->failure ? Status(make_error(*run->failure)) : ok_status());
  }
  void end(Status status) {
    g_signal_handlers_disconnect_by_data(operation.get(), this);
    outcome.set_value(std::move(status));
    delete this;
  }
};

}  // namespace

Status ShellWindowControl::print(const std::string& label) {
  std::future<Status> ended;
  Status started = call_on_main([&]() -> Status {
    WebWindow* window = shell_.find_window(label);
    if (!window) return make_error("window not found: " + label);
    auto* run = new PrintRun{
        GObjectPtr<WebKitPrintOperation>(webkit_print_operation_new(window->web_view())), {}, {}};
    ended = run->outcome.get_future();
    g_signal_connect(run->operation.get(), "failed", G_CALLBACK(PrintRun::on_failed), run);
    g_signal_connect(run->operation.get(), "finished", G_CALLBACK(PrintRun::on_finished), run);
    const std::string& to_file = shell_.options().print_to_file;
    if (!to_file.empty()) {
      // Test switch: straight to a PDF file, without the dialog.
      GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
      GCharPtr uri(g_filename_to_uri(to_file.c_str(), nullptr, nullptr));
      gtk_print_settings_set_printer(settings.get(), "Print to File");
      gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri.get() : "");
      webkit_print_operation_set_print_settings(run->operation.get(), settings.get());
      webkit_print_operation_print(run->operation.get());
      return ok_status();
    }
    // Modal: returns when the dialog closes. A cancelled dialog prints nothing
    // and sends no signal; printing sends "finished" (after "failed" on an error).
    if (webkit_print_operation_run_dialog(run->operation.get(), window->gtk_window()) ==
        WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
      run->end(ok_status());
    }
    return ok_status();
  });
  if (!started) return started;
  // Answered when the print operation has ended; the page waits for this.
  return ended.get();
}

LinuxServices::LinuxServices(GtkShell& shell, std::filesystem::path executable)
    : notifier("Penlore"), opener(shell), windows(shell), start_at_login(std::move(executable), {"--hidden"}) {
  call_on_main([this] { clipboard.follow_owner(); });
}

DesktopServices LinuxServices::services() {
  return DesktopServices{&notifier, &clipboard, &opener, &shortcuts, &windows, &start_at_login};
}

}  // namespace penlore::gtk
