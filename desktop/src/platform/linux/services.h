// The GTK implementations of the desktop services (platform/desktop_services.h).
// Each may be called from any thread; the work runs on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/events.h"
#include "platform/desktop_services.h"
#include "platform/linux/x11_text_read.h"
#include "platform/xdg_autostart.h"

namespace penlore::gtk {

class GtkShell;

class LibnotifyNotifier : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name);
  Status show(const std::string& title, const std::optional<std::string>& body) override;

 private:
  std::string app_name_;
};

// The X11 CLIPBOARD selection. The watcher's reads ask the owner
// asynchronously on the main thread and wait on their own thread, so the
// main loop never nests; image data is decoded off the main thread.
class GtkClipboardAccess : public Clipboard {
 public:
  Result<std::optional<std::string>> read_text() override;
  void request_text(TextAnswer done) override;
  Status write_text(const std::string& text) override;
  Status write_image(const ClipboardImage& image, const std::string& text) override;
  Result<std::optional<ClipboardImage>> read_image() override;
  WatchRead<ClipboardText> watch_text(std::chrono::milliseconds timeout, std::uint64_t max_bytes) override;
  WatchRead<ClipboardImage> watch_image(std::chrono::milliseconds timeout, std::uint64_t max_pixels) override;
  std::optional<std::uint64_t> owner_changes() override;

  // Counts owner changes from now on, and on X11 sets up the watcher's
  // bounded text reader; on the main thread, once.
  void follow_owner();

 private:
  std::atomic<std::uint64_t> owner_count_{0};
  std::atomic<bool> owner_known_{false};
  // The watcher's own connection for reading text with a bound (X11 only;
  // elsewhere GTK reads the text whole).
  std::mutex x11_mutex_;
  std::unique_ptr<X11TextReader> x11_text_;
};

// Opens files with the desktop's default application for their type, and
// follows the process it starts: one that ends with a failure (exit status,
// signal) is told to `events` as `opened-program-failed`, so that a program
// that never shows (a terminal it needs that cannot start) is not silent.
class GioOpener : public Opener {
 public:
  explicit GioOpener(EventEmitter& events) : events_(events) {}
  Status open_url(const std::string& url) override;
  Status open_path(const std::string& path) override;
  Status reveal(const std::string& path) override;

 private:
  EventEmitter& events_;
};

class KeybinderShortcuts : public GlobalShortcuts {
 public:
  KeybinderShortcuts();
  ~KeybinderShortcuts() override;
  Status register_shortcut(const std::string& accelerator,
                           std::function<void(const ShortcutEvent&)> handler) override;
  void unregister_all() override;

 private:
  // Key binding text to its handler; the handler's address is keybinder's user data.
  std::map<std::string, std::unique_ptr<std::function<void(const ShortcutEvent&)>>> bound_;
};

class ShellWindowControl : public WindowControl {
 public:
  explicit ShellWindowControl(GtkShell& shell) : shell_(shell) {}
  bool bring_to_front(const std::string& label, std::uint32_t event_time) override;
  Status print(const std::string& label) override;

 private:
  GtkShell& shell_;
};

// All of them, for the life of the process. Start at login runs
// `executable` with "--hidden".
struct LinuxServices {
  LinuxServices(GtkShell& shell, std::filesystem::path executable);
  LibnotifyNotifier notifier;
  GtkClipboardAccess clipboard;
  GioOpener opener;
  KeybinderShortcuts shortcuts;
  ShellWindowControl windows;
  XdgAutostart start_at_login;

  DesktopServices services();
};

}  // namespace penlore::gtk
