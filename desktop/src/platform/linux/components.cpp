#include "platform/linux/components.h"

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/desktop_services.h"
#include "platform/linux/web_window.h"

namespace penlore::gtk {
namespace {

using Json = nlohmann::ordered_json;
using Handler = std::function<void(GtkShell&, WebWindow&, const Json&, Reply&)>;

std::vector<std::string>& program_arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

std::string text_arg(const Json& args, const char* key, std::string fallback = "") {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return fallback;
}

void answer(Reply& reply, const Status& status) {
  if (status) {
    reply(true, nullptr);
  } else {
    reply(false, status.error());
  }
}

// --- dialog: a modal message box over the calling window, answered when closed.

struct DialogAnswer {
  Reply reply;
  bool boolean_answer;
};

void on_dialog_response(GtkDialog* dialog, int response, gpointer data) {
  auto* answer = static_cast<DialogAnswer*>(data);
  if (answer->boolean_answer) {
    answer->reply(true, response == GTK_RESPONSE_OK);
  } else {
    answer->reply(true, nullptr);
  }
  delete answer;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message_dialog(WebWindow& caller, const Json& args, Reply& reply, GtkButtonsType buttons,
                    const char* ok_default, const char* cancel_default, bool boolean_answer) {
  std::string kind = text_arg(args, "kind", "info");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;
  std::string message = text_arg(args, "message");
  GtkWidget* dialog = gtk_message_dialog_new(caller.gtk_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  std::string title = text_arg(args, "title");
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (buttons != GTK_BUTTONS_OK) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text_arg(args, "cancelLabel", cancel_default).c_str(),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_arg(args, "okLabel", ok_default).c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  auto* pending = new DialogAnswer{std::move(reply), boolean_answer};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_widget_show(dialog);
}

// --- window queries, by the label in the arguments (default: the caller).

WebWindow* target_window(GtkShell& shell, WebWindow& caller, const Json& args) {
  std::string label = text_arg(args, "label", caller.label());
  return shell.find_window(label);
}

using WindowQuery = std::function<Json(WebWindow&)>;

Handler window_query(WindowQuery query) {
  return [query](GtkShell& shell, WebWindow& caller, const Json& args, Reply& reply) {
    WebWindow* window = target_window(shell, caller, args);
    if (!window) {
      reply(false, "window not found");
      return;
    }
    reply(true, query(*window));
  };
}

Json window_flag(WebWindow& w, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  return gdk && (gdk_window_get_state(gdk) & state) != 0;
}

Json size_of(WebWindow& w, bool outer) {
  int width = 0, height = 0;
  if (outer) {
    gtk_window_get_size(w.gtk_window(), &width, &height);
  } else {
    width = gtk_widget_get_allocated_width(GTK_WIDGET(w.web_view()));
    height = gtk_widget_get_allocated_height(GTK_WIDGET(w.web_view()));
  }
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window()));
  return {{"width", width * scale}, {"height", height * scale}};
}

Json position_of(WebWindow& w) {
  int x = 0, y = 0;
  gtk_window_get_position(w.gtk_window(), &x, &y);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window()));
  return {{"x", x * scale}, {"y", y * scale}};
}

const std::map<std::string, Handler>& handlers() {
  static const std::map<std::string, Handler> table = {
      // app
      {"plugin:app|name", [](GtkShell& s, WebWindow&, const Json&, Reply& r) {
         r(true, s.context().package.name);
       }},
      {"plugin:app|version", [](GtkShell& s, WebWindow&, const Json&, Reply& r) {
         r(true, s.context().config.version);
       }},
      {"plugin:app|shell_version", [](GtkShell& s, WebWindow&, const Json&, Reply& r) {
         r(true, s.context().config.version);
       }},
      {"plugin:app|identifier", [](GtkShell& s, WebWindow&, const Json&, Reply& r) {
         r(true, s.context().config.identifier);
       }},
      // clipboard text
      {"plugin:clipboard-manager|read_text", [](GtkShell&, WebWindow&, const Json&, Reply& r) {
         auto text = desktop_services().clipboard->read_text();
         if (!text) return r(false, text.error());
         if (!*text) return r(false, "The clipboard contents were not available or were in a different format");
         r(true, **text);
       }},
      {"plugin:clipboard-manager|write_text", [](GtkShell&, WebWindow&, const Json& a, Reply& r) {
         answer(r, desktop_services().clipboard->write_text(text_arg(a, "text")));
       }},
      // dialogs
      {"plugin:dialog|ask", [](GtkShell&, WebWindow& c, const Json& a, Reply& r) {
         message_dialog(c, a, r, GTK_BUTTONS_YES_NO, "Yes", "No", true);
       }},
      {"plugin:dialog|confirm", [](GtkShell&, WebWindow& c, const Json& a, Reply& r) {
         message_dialog(c, a, r, GTK_BUTTONS_OK_CANCEL, "OK", "Cancel", true);
       }},
      {"plugin:dialog|message", [](GtkShell&, WebWindow& c, const Json& a, Reply& r) {
         message_dialog(c, a, r, GTK_BUTTONS_OK, "OK", "", false);
       }},
      // events
      {"plugin:event|listen", [](GtkShell& s, WebWindow& c, const Json& a, Reply& r) {
         std::string event = text_arg(a, "event");
         if (event.empty()) return r(false, "invalid args `event` for command `listen`: missing event name");
         auto id = s.next_listener_id();
         c.add_listener(id, event);
         r(true, id);
       }},
      {"plugin:event|unlisten", [](GtkShell&, WebWindow& c, const Json& a, Reply& r) {
         if (a.contains("eventId") && a["eventId"].is_number_unsigned()) c.remove_listener(a["eventId"].get<std::uint64_t>());
         r(true, nullptr);
       }},
      {"plugin:event|emit", [](GtkShell& s, WebWindow&, const Json& a, Reply& r) {
         std::string event = text_arg(a, "event");
         if (event.empty()) return r(false, "invalid args `event` for command `emit`: missing event name");
         s.emit(event, a.contains("payload") ? Json::parse(a["payload"].dump()) : Json(nullptr));
         r(true, nullptr);
       }},
      {"plugin:event|emit_to", [](GtkShell& s, WebWindow&, const Json& a, Reply& r) {
         std::string event = text_arg(a, "event");
         std::string label = a.contains("target") && a["target"].is_object() ? text_arg(a["target"], "label")
                                                                               : text_arg(a, "target");
         if (event.empty() || label.empty()) return r(false, "invalid args for command `emit_to`: event and target label required");
         s.emit_to(label, event, a.contains("payload") ? Json::parse(a["payload"].dump()) : Json(nullptr));
         r(true, nullptr);
       }},
      // log
      {"plugin:log|log", [](GtkShell&, WebWindow& c, const Json& a, Reply& r) {
         int level = a.contains("level") && a["level"].is_number_integer() ? a["level"].get<int>() : 3;
         static const spdlog::level::level_enum levels[] = {spdlog::level::trace, spdlog::level::trace,
                                                            spdlog::level::debug, spdlog::level::info,
                                                            spdlog::level::warn, spdlog::level::err};
         auto lvl = levels[std::clamp(level, 0, 5)];
         spdlog::log(lvl, "[{}] {}", text_arg(a, "location", "webview:" + c.label()), text_arg(a, "message"));
         r(true, nullptr);
       }},
      // notifications
      {"plugin:notification|is_permission_granted",
       [](GtkShell&, WebWindow&, const Json&, Reply& r) { r(true, true); }},
      {"plugin:notification|request_permission",
       [](GtkShell&, WebWindow&, const Json&, Reply& r) { r(true, "granted"); }},
      {"plugin:notification|permission_state",
       [](GtkShell&, WebWindow&, const Json&, Reply& r) { r(true, "granted"); }},
      {"plugin:notification|register_listener", [](GtkShell& s, WebWindow&, const Json&, Reply& r) {
         // Notifications raise no actions here; the listener never fires.
         r(true, s.next_listener_id());
       }},
      {"plugin:notification|notify", [](GtkShell&, WebWindow&, const Json& a, Reply& r) {
         const Json& options = a.contains("options") ? a["options"] : a;
         std::optional<std::string> body;
         if (options.contains("body") && options["body"].is_string()) body = options["body"].get<std::string>();
         answer(r, desktop_services().notifier->show(text_arg(options, "title"), body));
       }},
      // opener: web, mail and telephone addresses within its scope; no path is in scope.
      {"plugin:opener|open_url", [](GtkShell& s, WebWindow&, const Json& a, Reply& r) {
         std::string url = text_arg(a, "url");
         if (!opener_allows(s.context().permissions, url)) return r(false, "Not allowed to open url " + url);
         answer(r, desktop_services().opener->open_url(url));
       }},
      {"plugin:opener|open_path", [](GtkShell&, WebWindow&, const Json& a, Reply& r) {
         r(false, "Not allowed to open path " + text_arg(a, "path"));
       }},
      // process
      {"plugin:process|restart", [](GtkShell&, WebWindow&, const Json&, Reply& r) {
         auto& arguments = program_arguments();
         std::vector<char*> argv;
         for (auto& argument : arguments) argv.push_back(argument.data());
         argv.push_back(nullptr);
         spdlog::default_logger()->flush();
         execv("/proc/self/exe", argv.data());
         r(false, std::string("restart failed: ") + strerror(errno));
       }},
      // windows: queries and maximize toggling only (the grants allow no more)
      {"plugin:window|get_all_windows", [](GtkShell& s, WebWindow&, const Json&, Reply& r) {
         r(true, s.window_labels());
       }},
      {"plugin:window|is_visible", window_query([](WebWindow& w) -> Json { return w.is_visible(); })},
      {"plugin:window|is_focused", window_query([](WebWindow& w) -> Json { return gtk_window_is_active(w.gtk_window()) != 0; })},
      {"plugin:window|is_maximized", window_query([](WebWindow& w) { return window_flag(w, GDK_WINDOW_STATE_MAXIMIZED); })},
      {"plugin:window|is_minimized", window_query([](WebWindow& w) { return window_flag(w, GDK_WINDOW_STATE_ICONIFIED); })},
      {"plugin:window|is_fullscreen", window_query([](WebWindow& w) { return window_flag(w, GDK_WINDOW_STATE_FULLSCREEN); })},
      {"plugin:window|is_decorated", window_query([](WebWindow& w) -> Json { return w.definition().decorations; })},
      {"plugin:window|is_resizable", window_query([](WebWindow& w) -> Json { return w.definition().resizable; })},
      {"plugin:window|is_maximizable", window_query([](WebWindow& w) -> Json { return w.definition().maximizable; })},
      {"plugin:window|is_minimizable", window_query([](WebWindow& w) -> Json { return w.definition().minimizable; })},
      {"plugin:window|is_closable", window_query([](WebWindow& w) -> Json { return w.definition().closable; })},
      {"plugin:window|is_enabled", window_query([](WebWindow& w) -> Json { return gtk_widget_is_sensitive(GTK_WIDGET(w.gtk_window())) != 0; })},
      {"plugin:window|is_always_on_top", window_query([](WebWindow& w) -> Json { return w.definition().always_on_top; })},
      {"plugin:window|title", window_query([](WebWindow& w) -> Json { return gtk_window_get_title(w.gtk_window()); })},
      {"plugin:window|inner_size", window_query([](WebWindow& w) { return size_of(w, false); })},
      {"plugin:window|outer_size", window_query([](WebWindow& w) { return size_of(w, true); })},
      {"plugin:window|inner_position", window_query([](WebWindow& w) { return position_of(w); })},
      {"plugin:window|outer_position", window_query([](WebWindow& w) { return position_of(w); })},
      {"plugin:window|scale_factor", window_query([](WebWindow& w) -> Json {
         return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())));
       })},
      {"plugin:window|theme", window_query([](WebWindow&) -> Json {
         gboolean dark = FALSE;
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
         return dark ? "dark" : "light";
       })},
      {"plugin:window|internal_toggle_maximize", [](GtkShell& s, WebWindow& c, const Json& a, Reply& r) {
         if (WebWindow* w = target_window(s, c, a)) w->toggle_maximize();
         r(true, nullptr);
       }},
  };
  return table;
}

}  // namespace

void handle_component_command(GtkShell& shell, WebWindow& caller, const std::string& key,
                              const Json& args, Reply reply) {
  auto found = handlers().find(key);
  if (found == handlers().end()) {
    reply(false, "Command " + key + " is not available on this platform");
    return;
  }
  found->second(shell, caller, args, reply);
}

void remember_program_arguments(int argc, char** argv) {
  program_arguments().assign(argv, argv + argc);
}

}  // namespace penlore::gtk
