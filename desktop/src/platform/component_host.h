// What the shell offers its own components ("plugin:<component>|<command>")
// during one request from one window, without naming GTK: the application's
// facts, page listeners and events, the message dialogs and the windows'
// state. The GTK shell implements it for each request; tests
// use a fake.
//
// Threading: the shell's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/events.h"
#include "lib/json.h"
#include "utils/result.h"
#include "window_table.h"

namespace penlore {

struct PermissionAuthority;

// Answers one request exactly once: ok with the JSON value, or not ok with
// the error text as a JSON string.
using ShellReply = std::function<void(bool ok, const Json& value)>;

enum class DialogKind { info, warning, error };

// A modal message box over the calling window.
struct DialogSpec {
  DialogKind kind = DialogKind::info;
  std::string message;
  std::string title;  // empty: the toolkit's default
  std::string ok_label;
  // Empty: no cancel button (a message box).
  std::string cancel_label;
  // The answer is whether the user confirmed; otherwise null.
  bool boolean_answer = false;
  // A choice among these buttons instead (ok and cancel unused): the answer
  // is the index of the button pressed, or null when the dialog was closed
  // without one. Return and the first focus answer `default_choice`.
  std::vector<std::string> choices;
  std::size_t default_choice = 0;
};

// A window's state as the window queries answer it.
struct WindowState {
  const WindowDefinition* definition = nullptr;  // the window's table row
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool enabled = false;
  std::string title;
  // Physical pixels (logical size times the scale factor).
  int inner_width = 0;
  int inner_height = 0;
  int outer_width = 0;
  int outer_height = 0;
  int x = 0;
  int y = 0;
  int scale_factor = 1;
  bool dark_theme = false;
};

// What a page may do to a window besides querying it.
enum class WindowChange { show, hide, focus };

class ComponentHost : public EventEmitter {
 public:
  // The application's name, version and identifier.
  virtual std::string package_name() const = 0;
  virtual std::string version() const = 0;
  virtual std::string identifier() const = 0;
  virtual const PermissionAuthority& permissions() const = 0;

  // The interface language ("en", "zh") that the shell's own texts follow.
  virtual std::string language() const = 0;

  // The label of the window that sent the request.
  virtual std::string caller_label() const = 0;
  // A new id for a page listener, registered on the calling window.
  virtual std::uint64_t add_listener(const std::string& event) = 0;
  // A new id for a listener that never fires.
  virtual std::uint64_t next_listener_id() = 0;
  virtual void remove_listener(std::uint64_t id) = 0;
  // `emit` (EventEmitter) reaches every window; this one window only.
  virtual void emit_to(const std::string& label, const std::string& name, const Json& payload) = 0;

  // Shows the dialog and answers `reply` when it is closed.
  virtual void show_dialog(const DialogSpec& spec, ShellReply reply) = 0;

  virtual std::vector<std::string> window_labels() const = 0;
  // None when no open window has the label.
  virtual std::optional<WindowState> window_state(const std::string& label) const = 0;
  // False when no open window has the label.
  virtual bool toggle_maximize(const std::string& label) = 0;
  // Shows, hides or focuses a window (a focus also raises it); false when
  // no open window has the label.
  virtual bool change_window(const std::string& label, WindowChange change) = 0;

  // Ends the event loop; the program then ends with `code` once its running
  // commits and syncs are done.
  virtual void request_exit(int code) = 0;

  // The reply of the running request, for a command that answers later (a
  // dialog): once taken, the request is not answered when the body returns.
  ShellReply take_reply() {
    reply_taken_ = true;
    return std::move(reply_);
  }
  bool reply_taken() const { return reply_taken_; }
  void set_reply(ShellReply reply) {
    reply_ = std::move(reply);
    reply_taken_ = false;
  }

 private:
  ShellReply reply_;
  bool reply_taken_ = false;
};

}  // namespace penlore
