// One window of the window table: a GTK window holding a WebKit web view that
// shows an embedded page. It keeps the event listeners its page registered,
// refuses navigation away from the application's pages, and hands every
// call of its bridge to the shell. It behaves as a desktop application's
// window, not a browser's: its right-click menu offers editing and copying
// in the interface language and nothing that navigates (back, forward,
// reload, opening or downloading a link), history navigation is refused,
// and a page that would be left with unsaved edits is kept: the page is
// sent `kLeaveRequestedEvent` and asks its own question (WebKit's generic
// one is never shown). No script value is made in this process:
// calls and answers cross as bytes of a page-scheme request, events as the
// text of a script that the page's bridge runs. A transparent window's page learns
// whether its clear areas can show through (a compositing manager runs) from
// the document element's `data-window-backdrop`: "clear" or "opaque".
//
// Threading: main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app_context.h"
#include "lib/json.h"

namespace penlore::gtk {

// Sent to a page whose leaving (a reload) its unload handler held back.
inline constexpr const char* kLeaveRequestedEvent = "window-leave-requested";

class FileDropTarget;
class GtkShell;

class WebWindow {
 public:
  // With `related` (another window's view) the page runs in that view's web
  // process; otherwise in a process of its own.
  WebWindow(GtkShell& shell, const WindowDefinition& definition, WebKitWebContext* context,
            WebKitWebView* related, const RgbaImage& icon, bool automation);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return definition_.label; }
  const WindowDefinition& definition() const { return definition_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  // False once the window was closed and destroyed.
  bool alive() const { return window_ != nullptr; }

  // Starts loading the window's page; the window is built without it.
  void load_page();
  // Called once, on the main thread, when the first bridge call of the
  // window's page has been answered (or refused): its script runs by then.
  void when_first_answered(std::function<void()> done) { first_answered_ = std::move(done); }

  void show();
  void hide();
  void unminimize();
  // Presents the window; `event_time` is the time of the user event that
  // asked for it (0: the current time).
  void focus(std::uint32_t event_time = 0);
  // The launcher's startup notification id of a start that this window
  // answers: the launcher's busy feedback ends, and the window manager lets
  // the window take the focus as from that launch.
  void set_startup_id(const std::string& startup_id);
  bool is_visible() const;
  void toggle_maximize();

  // Called on a close request; returning true vetoes the close.
  void set_close_handler(std::function<bool()> handler) { close_handler_ = std::move(handler); }

  // Page listeners: ids handed out by the shell, by event name.
  void add_listener(std::uint64_t id, const std::string& event) { listeners_[id] = event; }
  void remove_listener(std::uint64_t id) { listeners_.erase(id); }
  // Sends the event to this page's listeners of that name, if any.
  void deliver(const std::string& event, const Json& payload);
  // Whether the page listens to the event (a page that crashed listens to nothing).
  bool listens_to(const std::string& event) const;
  // Answers a bridge call of this window's page (bridge_script.h); a request
  // without the bridge's token is refused unread.
  void take_call(WebKitURISchemeRequest* request);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static void on_composited_changed(GdkScreen* screen, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkShell& shell_;
  WindowDefinition definition_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<bool()> close_handler_;
  std::function<void()> first_answered_;
  std::map<std::uint64_t, std::string> listeners_;
  // The first page has committed: from then on the page stays (see may_navigate_window).
  bool page_committed_ = false;
  // Files dragged onto the view become events of this window only.
  std::unique_ptr<FileDropTarget> drop_target_;
};

}  // namespace penlore::gtk
