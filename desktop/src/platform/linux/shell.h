// The desktop shell on GTK and WebKitGTK: the windows of the window table,
// the page scheme, the command channel with its permission check, events to
// every window and to listeners inside the program, and the event loop.
//
// Threading: built and run on the main thread. `emit` and command replies may
// come from any thread; they are handed to the main loop.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_context.h"
#include "lib/events.h"
#include "lib/json.h"
#include "platform/component_host.h"
#include "platform/linux/gobject_ptr.h"
#include "utils/result.h"

namespace penlore::gtk {

class WebWindow;

// Answers one request exactly once (platform/component_host.h).
using Reply = ShellReply;

// Runs an application command (a name without "plugin:") from a window.
using AppCommandHandler =
    std::function<void(const std::string& name, Json args, const std::string& window, Reply reply)>;

struct ShellOptions {
  // WebDriver may drive the pages (test switch only).
  bool automation = false;
  // With automation: printing writes this PDF file, without the dialog (test switch only).
  std::string print_to_file;
  // With automation: a script that the main window's page runs in its own
  // world once its document is parsed (test switch only).
  std::string page_script;
  // The moment the first command answer reaches a page goes to standard
  // error (bench/web_memory.sh times the launch with it).
  bool trace_first_answer = false;
};

// Sets what the web processes read from the environment at their start:
// the pages are painted on the CPU, on WebKit's painting threads. Painting
// through OpenGL gave the web process GL surfaces and caches about 70 MB
// larger (on machines whose GL is software, as most virtual machines) and a
// slower start, for pages of text, lists and forms. A value the user set
// stays. Call it while the process has one thread, before the shell is built.
void prepare_web_process_environment();

// Opens the display for GTK; false when there is none. `GtkShell::build`
// opens it too; calling this first tells a missing display apart from a
// failed build.
bool open_display();

class GtkShell : public EventEmitter {
 public:
  // Builds the application: GTK, the web context with the page scheme, and
  // every window of the table that is created at start-up. Fails when GTK
  // cannot start (no display).
  static Result<std::shared_ptr<GtkShell>> build(const AppContext& context, ShellOptions options,
                                                 AppCommandHandler commands);
  ~GtkShell() override;

  const AppContext& context() const { return context_; }
  const ShellOptions& options() const { return options_; }

  // Windows in table order; closed windows are gone.
  WebWindow* find_window(const std::string& label);
  std::vector<std::string> window_labels() const;

  // Events to every window's listeners and to the program's own listeners.
  void emit(const std::string& name, const Json& payload) override;
  // The same to one window only (and the program's listeners).
  void emit_to(const std::string& label, const std::string& name, const Json& payload);
  // A listener inside the program, called on the main thread.
  void listen(const std::string& name, std::function<void(const Json&)> listener);
  // A new id for a page listener.
  std::uint64_t next_listener_id() { return ++listener_ids_; }

  // One request from a window's bridge: the permission check, then the
  // shell's components or the application's commands.
  void handle_request(WebWindow& caller, const std::string& message, Reply reply);
  // A bridge call on the page scheme, handed to the window whose view made it.
  void take_bridge_call(WebKitURISchemeRequest* request);

  // The interface language that the shell's own texts follow: the stored
  // one at start, then each `language-changed` event's.
  const std::string& language() const { return language_; }
  void set_language(std::string lang) { language_ = std::move(lang); }

  // Runs `work` on the main thread once the first window's page has had the
  // answer to its first call (at once when it has): start-up work that the
  // window does not wait for then leaves the processors to the window's
  // start. Main thread only.
  void after_first_answer(std::function<void()> work);

  // Ends the event loop; `run` then returns `code`.
  void request_exit(int code);
  // Ends the program by way of the main window's page when it listens to
  // `event`: the page may first ask about unsaved edits or keep them, and
  // then asks for the exit itself ("plugin:process|exit"). With `at_most`
  // the loop ends after that time whatever the page does. A page that does
  // not listen (not loaded, crashed) is not waited for.
  void quit_through_page(const std::string& event, std::optional<std::chrono::milliseconds> at_most);
  // Runs the event loop until an exit is requested.
  int run();

 private:
  GtkShell(const AppContext& context, ShellOptions options, AppCommandHandler commands);
  void deliver(const std::optional<std::string>& only, const std::string& name,
               const Json& payload);
  void on_window_destroyed(WebWindow* window);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  friend class WebWindow;

  const AppContext& context_;
  ShellOptions options_;
  AppCommandHandler commands_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  std::map<std::string, std::vector<std::function<void(const Json&)>>> native_listeners_;
  std::atomic<std::uint64_t> listener_ids_{0};
  // The work waiting for the first answer, and whether it was given.
  std::vector<std::function<void()>> first_answer_work_;
  bool first_answer_given_ = false;
  int exit_code_ = 0;
  std::string language_ = "en";
  std::weak_ptr<GtkShell> self_;
};

// The tray's Quit: the main page asks before unsaved edits are dropped.
inline constexpr const char* kQuitRequestedEvent = "quit-requested";
// A session end: the main page keeps its unsaved edits for the next start
// and asks for the exit; it gets this long.
inline constexpr const char* kSessionEndingEvent = "session-ending";
inline constexpr std::chrono::milliseconds kSessionEndWait{3000};

// At logout the session ends the program with SIGTERM (a terminal with
// SIGINT or SIGHUP): the first of each lets the main page keep its unsaved
// edits (`kSessionEndingEvent`, for at most `kSessionEndWait`, since a
// session end cannot wait for the user), then `run` returns and the caller
// waits for running commits and flushes the log; a second one ends the
// program at once.
void quit_on_termination_signals(GtkShell& shell);

}  // namespace penlore::gtk
