// The program entry: start-up in a fixed order, then the event loop until the
// tray's quit item ends the process.
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <source_location>
#include <string>

#include <fmt/format.h>

#include "app_context.h"
#include "commands/clips/clipboard_watch.h"
#include "commands/command_rows.h"
#include "commands/search/quick_search.h"
#include "commands/settings/desktop_settings.h"
#include "commands/settings/global_shortcut.h"
#include "commands/settings/proxy.h"
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "lib/file_watcher.h"
#include "lib/thread_guard.h"
#include "lib/thread_priority.h"
#include "logs/crash_logs.h"
#include "logs/panic_hook.h"
#include "platform/desktop_services.h"
#include "platform/linux/command_line.h"
#include "storage/files/files.h"
#include "sync/progress.h"
#include "sync/commit/watched_changes.h"
#include "sync/working_tree/working_tree_move.h"
#include "platform/linux/logging.h"
#include "platform/linux/services.h"
#include "platform/linux/shell.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/tray.h"
#include "platform/linux/web_window.h"
#include "shell_threads.h"
#include "storage/files/config.h"
#include "storage/files/files.h"
#include "updater/restart.h"
#include "updater/updater.h"
#include "utils/build_info.h"
#include "utils/child_environment.h"
#include "utils/text_file.h"

namespace penlore {
namespace {

// A start-up failure ends the process with this code.
constexpr int kPanicExitCode = 101;
constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
// How long quitting waits for running commits, syncs and index upkeep.
constexpr std::chrono::seconds kQuitWait{15};
// Test switch: lets WebDriver drive the pages. Never a user option.
constexpr const char* kAutomationVariable = "PENLORE_TEST_AUTOMATION";
// Test switch, with automation only: printing writes this PDF without a dialog.
constexpr const char* kPrintToFileVariable = "PENLORE_TEST_PRINT_TO_FILE";
// Test switch, with automation only: the main page also runs the script in this file.
constexpr const char* kPageScriptVariable = "PENLORE_TEST_PAGE_SCRIPT";
// Benchmark switch: writes when the first command answer reaches a page.
constexpr const char* kBenchTraceVariable = "PENLORE_BENCH_TRACE";

// A panic of the main thread during start-up: the "panic" crash log, the
// message on standard error, and the end of the process.
[[noreturn]] void panic(const std::string& message,
                        std::source_location where = std::source_location::current()) {
  PanicInfo info{message, fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column())};
  panic_hook(info, [](const PanicInfo& p) {
    std::fprintf(stderr, "thread 'main' panicked at %s:\n%s\n", p.location.c_str(),
                 p.payload.c_str());
  });
  if (auto logger = spdlog::default_logger()) logger->flush();
  _exit(kPanicExitCode);
}

// Builds the context on a thread of its own with a large stack and waits for it.
AppContext build_context_on_large_stack() {
  std::optional<AppContext> context;
  switch (run_joined_with_stack(kContextStackSize, "application context",
                                [&] { context = build_app_context(web_assets()); })) {
    case JoinedRun::not_started: panic("unable to create thread with 8MiB stack");
    case JoinedRun::panicked:
      // The thread's crash log of kind "panic" is written.
      std::fprintf(stderr, "the generated application context panicked during its creation\n");
      _exit(kPanicExitCode);
    case JoinedRun::finished: break;
  }
  return std::move(*context);
}

// The application's commands, answered on the main loop whatever thread replies.
void run_app_command(const std::string& name, Json args, const std::string& window,
                     gtk::Reply reply) {
  CommandRequest request;
  request.name = name;
  request.args = std::move(args);
  request.window = window;
  invoke_command(std::move(request),
                 [reply = std::move(reply)](bool ok, Json value) { reply(ok, value); });
}

gtk::TrayActions tray_actions() {
  gtk::TrayActions actions;
  actions.clipboard_autostart = [] { return load_desktop_settings().clipboard_autostart; };
  actions.clipboard_running = clipboard_watch_running;
  actions.start_clipboard = [](const AppHandle& app) {
    (void)start_clipboard_watch(sync_dir(), app);
  };
  actions.stop_clipboard = [](const AppHandle& app) { (void)stop_clipboard_watch(app); };
  actions.sync = spawn_tray_sync;
  actions.capture = spawn_tray_capture;
  actions.register_global_search = register_shortcuts_from_settings;
  return actions;
}

// The setup hook: runs once on the main thread before the loop.
Status setup_app(const std::shared_ptr<gtk::GtkShell>& shell) {
  set_app_handle(shell);
  set_sync_progress_sink(emit_sync_progress);
  // Its third of a second of processor time would delay the window's start
  // on a machine of two cores.
  shell->after_first_answer(spawn_secret_rule_check);
  // The quick search's first keystroke finds the rows of the index read,
  // and those after the start-up pass its list made; the first commit after
  // start need not compare every file with its file.
  set_watcher_when_watching(prepare_quick_search);
  set_watcher_after_arming([](const std::filesystem::path& root) {
    prepare_quick_search(root);
    spawn_detached("commit priming", [root] {
      lower_this_threads_priority(Background::lowest);
      prime_watched_changes(root);
    });
  });
  restart_file_watcher(shell);
  // Before the start-up capture, whose git processes then see the stored choice.
  apply_proxy_env();
  spawn_capture_on_startup();
  // The shell's own texts speak the stored interface language ("en" when unknown).
  if (auto config = load_config(config_path())) shell->set_language(config->lang);
  return gtk::setup_tray(shell, tray_actions());
}

int run(int argc, char** argv) {
  // The user's locale, for the texts of the command line as for GTK's.
  std::setlocale(LC_ALL, "");
  // Ends the process for --help and for a wrong argument.
  const gtk::CommandLine command_line = gtk::parse_command_line(argc, argv);
  // The self-updater starts a newly installed file this way to see that it runs.
  if (command_line.version) {
    std::printf("penlore-desktop %s\n", app_version().c_str());
    return 0;
  }
  // Children's environments start from this copy, taken before any thread runs.
  take_environment_snapshot();
  // After the snapshot: only the web processes are to see it, not the
  // programs Penlore starts.
  gtk::prepare_web_process_environment();
  // Not a crash: a program started outside a graphical session says so.
  if (!gtk::open_display()) {
    std::fprintf(stderr, "penlore-desktop: cannot open the display (is DISPLAY set?)\n");
    return 1;
  }
  install_panic_hook();
  remember_program_identity(capture_program_identity(argc, argv));
  AppContext context = build_context_on_large_stack();
  // A second start asks the running application to show itself and ends.
  if (gtk::claim_instance(context.config.identifier) == gtk::InstanceClaim::handed_over) return 0;
  rewrite_start_urls(context.config.windows, context.config.version);
  gtk::init_logging(context.config.identifier);

  gtk::ShellOptions options;
  const char* automation = std::getenv(kAutomationVariable);
  options.automation = automation && std::string(automation) == "1";
  if (const char* pdf = std::getenv(kPrintToFileVariable); options.automation && pdf) {
    options.print_to_file = pdf;
  }
  if (const char* script = std::getenv(kPageScriptVariable); options.automation && script) {
    auto text = read_file_bytes(script);
    if (!text) panic(std::string(kPageScriptVariable) + ": " + text.error());
    options.page_script = std::move(*text);
  }
  const char* trace = std::getenv(kBenchTraceVariable);
  options.trace_first_answer = trace && std::string(trace) == "1";
  remember_updater_settings(
      updater_settings(context.config.components["updater"], options.automation));

  auto shell = gtk::GtkShell::build(context, options, run_app_command);
  if (!shell) {
    std::string message = "penlore-gtk application failed to build: " + shell.error();
    spdlog::error("{}", message);
    write_crash_log("startup_error", message);
    panic(message);
  }
  gtk::LinuxServices services(**shell, program_identity().executable);
  set_desktop_services(services.services());
  // An entry written by this program at another place (a moved build folder,
  // an install after running from the build) would start nothing at login.
  if (auto refreshed = services.start_at_login.refresh(); !refreshed) {
    spdlog::warn("start at login: cannot check the autostart entry: {}", refreshed.error());
  } else if (*refreshed) {
    spdlog::info("start at login: the autostart entry now starts {}", program_identity().executable.string());
  }
  if (Status ready = setup_app(*shell); !ready) panic("Failed to setup app: " + ready.error());
  gtk::on_later_start([shell = *shell](const std::string& startup_id) {
    if (gtk::WebWindow* main = shell->find_window("main")) main->set_startup_id(startup_id);
    desktop_services().windows->bring_to_front("main", 0);
  });
  gtk::quit_on_termination_signals(**shell);

  int code = (*shell)->run();
  // A commit or sync cut off mid-way leaves git's index.lock behind: the
  // running ones get a bounded wait (a hanging remote is not waited out).
  if (!wait_for_background_work(kQuitWait)) {
    spdlog::warn("quit: background work still running after {} s; ending anyway",
                 kQuitWait.count());
  } else {
    // Every sync has told what it kept: the next start need not tell it again.
    std::error_code ec;
    if (const std::filesystem::path dir = sync_dir(); std::filesystem::exists(dir, ec)) {
      forget_told_move(dir);
    }
  }
  spdlog::default_logger()->flush();
  // Other background threads are neither signalled nor joined: end here.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace
}  // namespace penlore

int main(int argc, char** argv) { return penlore::run(argc, argv); }
