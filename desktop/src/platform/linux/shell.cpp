#include "platform/linux/shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <utility>

#include "platform/asset_serving.h"
#include "platform/linux/asset_scheme.h"
#include "platform/linux/components.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/web_window.h"
#include "platform/shell_requests.h"

namespace penlore::gtk {

void prepare_web_process_environment() {
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

bool open_display() {
  // The windows' WM_CLASS, whatever name started the program: the installed
  // desktop entry finds its windows by it (StartupWMClass).
  g_set_prgname("penlore-desktop");
  gdk_set_program_class("penlore-desktop");
  return gtk_init_check(nullptr, nullptr);
}

void quit_on_termination_signals(GtkShell& shell) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
      static_cast<GtkShell*>(data)->quit_through_page(kSessionEndingEvent, kSessionEndWait);
      // A second one ends the program at once, as without this handler.
      return G_SOURCE_REMOVE;
    }, &shell);
  }
}

namespace {

std::string data_folder(const AppContext& context) {
  GCharPtr path(
      g_build_filename(g_get_user_data_dir(), context.config.identifier.c_str(), nullptr));
  return path.get();
}

std::string cache_folder(const AppContext& context) {
  GCharPtr path(
      g_build_filename(g_get_user_cache_dir(), context.config.identifier.c_str(), nullptr));
  return path.get();
}

// The web process gives back what it holds and no longer needs (WebKit's
// caches, the script heap's garbage, the allocator's free pages) once it
// holds a third of this, and all it can at half of it, rather than only at a
// third of the machine's memory (up to 3 GB) as WebKit would: showing pages
// for long piles up such memory by the hundred megabytes, which a window
// kept in the tray for weeks would otherwise hold. Its size never has it
// stopped.
constexpr guint kWebProcessMemoryLimitMb = 600;
// How often the web process measures what it holds, against those
// thresholds: each measurement reads its whole map of memory (tens of
// thousands of lines, about 50 ms of a core), which WebKit's default of every
// 30 s made most of what an idle window costs. Memory piles up over minutes
// of use, not seconds.
constexpr gdouble kWebProcessMemoryCheckSeconds = 120;

MemoryPressureSettingsPtr web_process_memory_settings() {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), 0.33);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 0);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), kWebProcessMemoryCheckSeconds);
  return settings;
}

}  // namespace

GtkShell::GtkShell(const AppContext& context, ShellOptions options, AppCommandHandler commands)
    : context_(context), options_(options), commands_(std::move(commands)) {}

GtkShell::~GtkShell() {
  // The windows go first: their views hold the web context.
  windows_.clear();
}

Result<std::shared_ptr<GtkShell>> GtkShell::build(const AppContext& context, ShellOptions options,
                                                  AppCommandHandler commands) {
  if (!open_display()) return make_error("cannot open the display (is DISPLAY set?)");
  mark_main_thread();
  std::shared_ptr<GtkShell> shell(new GtkShell(context, options, std::move(commands)));
  shell->self_ = shell;
  // First among the listeners of the event: those after it read the new language here.
  shell->listen(kLanguageChangedEvent, [raw = shell.get()](const Json& payload) {
    if (payload.is_object() && payload.contains("lang") && payload["lang"].is_string()) {
      raw->set_language(payload["lang"].get<std::string>());
    }
  });

  std::string data = data_folder(context);
  std::string cache = cache_folder(context);
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  MemoryPressureSettingsPtr memory = web_process_memory_settings();
  shell->web_context_.reset(WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager.get(),
      "memory-pressure-settings", memory.get(), nullptr)));
  WebKitWebContext* web_context = shell->web_context_.get();
  // The context goes before the shell (a member), so the handler never
  // outlives it.
  register_asset_scheme(web_context, context.assets,
                        context.config.security.content_security_policy,
                        [raw = shell.get()](WebKitURISchemeRequest* request) {
                          raw->take_bridge_call(request);
                        });
  // A moderate memory cache: the two pages share their script and style
  // sheet, which are then served and decoded once. Without it (the document
  // viewer model) each is fetched again for its preload, its import and the
  // other page.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started),
                     shell.get());
  }

  // Every later window's view is related to the first one: they share its
  // web process instead of each starting one of its own.
  // The first window's page loads at once, the others' (the hidden
  // quick-paste window) once its page has had its first answer: the pages
  // share the web process's one thread, and the page the user waits for
  // starts faster with it to itself. (Its load ends before its scripts run,
  // so waiting for that alone still had the two pages' scripts compete.)
  WebWindow* first = nullptr;
  std::vector<WebWindow*> later;
  for (const auto& definition : context.config.windows) {
    if (!definition.create_at_startup) continue;
    shell->windows_.push_back(std::make_unique<WebWindow>(
        *shell, definition, web_context, first ? first->web_view() : nullptr,
        context.default_window_icon, options.automation));
    if (!first) first = shell->windows_.back().get();
    else later.push_back(shell->windows_.back().get());
  }
  if (first) {
    first->load_page();
    first->when_first_answered([later, weak = std::weak_ptr<GtkShell>(shell)] {
      for (WebWindow* window : later) window->load_page();
      auto self = weak.lock();
      if (!self) return;
      self->first_answer_given_ = true;
      for (auto& work : std::exchange(self->first_answer_work_, {})) work();
    });
  }
  return shell;
}

void GtkShell::after_first_answer(std::function<void()> work) {
  if (first_answer_given_) work();
  else first_answer_work_.push_back(std::move(work));
}

WebWindow* GtkShell::find_window(const std::string& label) {
  for (auto& window : windows_) {
    if (window->alive() && window->label() == label) return window.get();
  }
  return nullptr;
}

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_) {
    if (window->alive()) labels.push_back(window->label());
  }
  return labels;
}

void GtkShell::emit(const std::string& name, const Json& payload) {
  auto self = self_.lock();
  if (!self) return;
  run_on_main([self, name, payload] { self->deliver(std::nullopt, name, payload); });
}

void GtkShell::emit_to(const std::string& label, const std::string& name, const Json& payload) {
  auto self = self_.lock();
  if (!self) return;
  run_on_main([self, label, name, payload] { self->deliver(label, name, payload); });
}

void GtkShell::listen(const std::string& name, std::function<void(const Json&)> listener) {
  native_listeners_[name].push_back(std::move(listener));
}

void GtkShell::deliver(const std::optional<std::string>& only, const std::string& name,
                       const Json& payload) {
  if (auto found = native_listeners_.find(name); found != native_listeners_.end()) {
    for (const auto& listener : found->second) listener(payload);
  }
  for (auto& window : windows_) {
    if (!window->alive() || (only && window->label() != *only)) continue;
    window->deliver(name, payload);
  }
}

void GtkShell::handle_request(WebWindow& caller, const std::string& message, Reply reply) {
  auto request = parse_shell_request(message);
  if (!request) {
    reply(false, request.error());
    return;
  }
  auto route = route_shell_request(context_.permissions, request->cmd, caller.label());
  if (!route) {
    reply(false, route.error());
  } else if (*route == RequestRoute::app_command) {
    commands_(request->cmd, std::move(request->args), caller.label(), std::move(reply));
  } else {
    run_component_command(make_component_host(*this, caller), *request, std::move(reply));
  }
}

void GtkShell::take_bridge_call(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  for (auto& window : windows_) {
    if (window->alive() && window->web_view() == view) {
      window->take_call(request);
      return;
    }
  }
  finish_scheme_request(request, 403, "Forbidden", "Not an application window", "text/plain",
                        context_.config.security.content_security_policy);
}

void GtkShell::request_exit(int code) {
  exit_code_ = code;
  gtk_main_quit();
}

void GtkShell::quit_through_page(const std::string& event,
                                 std::optional<std::chrono::milliseconds> at_most) {
  WebWindow* main = find_window("main");
  if (!main || !main->listens_to(event)) {
    request_exit(0);
    return;
  }
  emit_to("main", event, nullptr);
  if (!at_most) return;
  g_timeout_add(static_cast<guint>(at_most->count()), +[](gpointer self) -> gboolean {
    static_cast<GtkShell*>(self)->request_exit(0);
    return G_SOURCE_REMOVE;
  }, this);
}

int GtkShell::run() {
  gtk_main();
  return exit_code_;
}

void GtkShell::on_window_destroyed(WebWindow*) {}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  WebWindow* main = shell->find_window("main");
  if (!main) return nullptr;
  main->show();
  return main->web_view();
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "penlore");
  auto version = shell->context_.package.version;
  webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor),
                                      static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

}  // namespace penlore::gtk
