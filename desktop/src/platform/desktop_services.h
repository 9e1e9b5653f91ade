// What the desktop side needs of the desktop, as small interfaces. The command
// bodies and background threads use them through `desktop_services()`; the
// GTK shell installs its implementations at start-up (platform/linux/), tests
// install doubles. No header here includes a toolkit header.
//
// Threading: the services are installed once, before any command or thread
// runs, and stay for the life of the process. Each implementation may be
// called from any thread: the GTK one hands the work to the user-interface
// thread and waits for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "utils/result.h"

namespace penlore {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a desktop notification; `body` absent shows the title alone.
  virtual Status show(const std::string& title, const std::optional<std::string>& body) = 0;
};

struct ClipboardImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 8 bits per channel, row by row
};

struct ClipboardText {
  std::string text;
  // The owner marks the text as a password (a password manager's hint).
  bool secret = false;
  // Not zero for a text larger than the read's limit: its size in bytes;
  // `text` is then empty, as the text was not kept.
  std::uint64_t oversized_bytes = 0;
};

// What one read of the clipboard watcher found: the content, or nothing of
// that kind; or no answer, when the clipboard's owner did not answer within
// the read's time-out (a busy machine, a hung owner): it may hold content,
// and the read is worth another try.
template <typename T>
struct WatchRead {
  std::optional<T> content;
  bool timed_out = false;
};

// The largest PNG offer the clipboard watcher reads: far beyond a screenshot
// of the largest picture it keeps, short of what a hostile or mistaken owner
// could make it hold.
inline constexpr std::uint64_t kMaxWatchedImageBytes = 64ull << 20;

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; nothing when it holds none.
  virtual Result<std::optional<std::string>> read_text() = 0;
  using TextAnswer = std::function<void(Result<std::optional<std::string>>)>;
  // The same answer given to `done`, which may come later, from the
  // user-interface thread's loop, where the owner answers asynchronously;
  // the caller's thread never waits for the owner. Here: at once.
  virtual void request_text(TextAnswer done);
  virtual Status write_text(const std::string& text) = 0;
  // Offers `image` and, for programs that take only text, `text` (the
  // image file's path) as one clipboard content. Here: refused.
  virtual Status write_image(const ClipboardImage& image, const std::string& text);
  // The clipboard's image; nothing when it holds none.
  virtual Result<std::optional<ClipboardImage>> read_image() = 0;

  // The clipboard watcher's reads, from its own thread, never from the
  // user-interface thread. Each waits at most `timeout` for the clipboard's
  // owner and then answers `timed_out`; a failure reads as nothing. A text
  // of more than `max_bytes` bytes comes back with its size only, and no
  // more than that is held while it is read.
  virtual WatchRead<ClipboardText> watch_text(std::chrono::milliseconds timeout, std::uint64_t max_bytes);
  // An image of more than `max_pixels` pixels comes back with its size and
  // no pixel data, undecoded. An offer of more than kMaxWatchedImageBytes
  // bytes of PNG reads as nothing, and no more than that is held while it
  // is read.
  virtual WatchRead<ClipboardImage> watch_image(std::chrono::milliseconds timeout, std::uint64_t max_pixels);
  // A count that changes whenever a program takes the clipboard; nothing
  // where the display does not tell.
  virtual std::optional<std::uint64_t> owner_changes();
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Opens a web, mail or telephone address with the user's default handler.
  virtual Status open_url(const std::string& url) = 0;
  // Opens a file or folder with its default application. Fails when none
  // can be started; one that starts and then ends with a failure is told
  // afterwards, as the `opened-program-failed` event (lib/events.h).
  virtual Status open_path(const std::string& path) = 0;
  // Shows the file selected in the file manager (else its folder).
  virtual Status reveal(const std::string& path) = 0;
};

// One key event of a system-wide shortcut.
struct ShortcutEvent {
  // True on the press, false on the release.
  bool pressed = true;
  // The display server's time of the key event, 0 when unknown. A window
  // brought forward for the event passes it on, so that window managers
  // with focus-stealing prevention raise the window instead of flagging it.
  std::uint32_t time = 0;
};

// The system-wide keyboard shortcut. One handler per accelerator.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Fails with the accelerator parser's message, or when the key is taken.
  virtual Status register_shortcut(const std::string& accelerator,
                                   std::function<void(const ShortcutEvent&)> handler) = 0;
  virtual void unregister_all() = 0;
};

// Window operations by label ("main", "quick-paste").
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Show, unminimize and focus, in this order, the focus request carrying
  // `event_time` (0: none); failures of a step are ignored. False when there
  // is no window with that label.
  virtual bool bring_to_front(const std::string& label, std::uint32_t event_time) = 0;
  // Opens the print dialog of the window's page; answers once the printing
  // has ended: printed, failed (its error) or cancelled (success). Not on the
  // main thread.
  virtual Status print(const std::string& label) = 0;
};

// Starting the program when the user logs in.
class StartAtLogin {
 public:
  virtual ~StartAtLogin() = default;
  // Whether the program is set to start at login.
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  // Succeeds when it was not enabled.
  virtual Status disable() = 0;
};

struct DesktopServices {
  Notifier* notifier = nullptr;
  Clipboard* clipboard = nullptr;
  Opener* opener = nullptr;
  GlobalShortcuts* shortcuts = nullptr;
  WindowControl* windows = nullptr;
  StartAtLogin* start_at_login = nullptr;
};

// Installs the services (start-up, tests).
void set_desktop_services(const DesktopServices& services);
// The installed services; members are null before start-up installs them.
const DesktopServices& desktop_services();

}  // namespace penlore
