#include "platform/linux/components.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "platform/linux/screen_visual.h"
#include "platform/linux/shell.h"
#include "platform/linux/web_window.h"

namespace penlore::gtk {
namespace {

// --- dialog: a modal message box over the calling window, answered when closed.

struct DialogAnswer {
  ShellReply reply;
  bool boolean_answer;
  // A choice: the buttons' responses are their indexes.
  bool choice;
};

void on_dialog_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<DialogAnswer> answer(static_cast<DialogAnswer*>(data));
  if (answer->choice) {
    // Closed without a button (Escape, its page gone): no choice.
    answer->reply(true, response >= 0 ? Json(response) : Json(nullptr));
  } else if (answer->boolean_answer) {
    answer->reply(true, response == GTK_RESPONSE_OK);
  } else {
    answer->reply(true, nullptr);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The page that asked went away (a reload, or another page loaded in its
// view): its question closes unanswered, as if cancelled, instead of staying
// over the window with an answer nobody waits for.
void on_asking_page_left(WebKitWebView*, WebKitLoadEvent event, gpointer dialog) {
  if (event == WEBKIT_LOAD_STARTED) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

GtkMessageType message_type(DialogKind kind) {
  switch (kind) {
    case DialogKind::warning: return GTK_MESSAGE_WARNING;
    case DialogKind::error: return GTK_MESSAGE_ERROR;
    case DialogKind::info: break;
  }
  return GTK_MESSAGE_INFO;
}

bool window_flag(WebWindow& w, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  return gdk && (gdk_window_get_state(gdk) & state) != 0;
}

class GtkComponentHost final : public ComponentHost {
 public:
  GtkComponentHost(GtkShell& shell, WebWindow& caller) : shell_(shell), caller_(caller) {}

  std::string package_name() const override { return shell_.context().package.name; }
  std::string version() const override { return shell_.context().config.version; }
  std::string identifier() const override { return shell_.context().config.identifier; }
  const PermissionAuthority& permissions() const override { return shell_.context().permissions; }

  std::string language() const override { return shell_.language(); }
  std::string caller_label() const override { return caller_.label(); }
  std::uint64_t add_listener(const std::string& event) override {
    const std::uint64_t id = shell_.next_listener_id();
    caller_.add_listener(id, event);
    return id;
  }
  std::uint64_t next_listener_id() override { return shell_.next_listener_id(); }
  void remove_listener(std::uint64_t id) override { caller_.remove_listener(id); }
  void emit(const std::string& name, const Json& payload) override { shell_.emit(name, payload); }
  void emit_to(const std::string& label, const std::string& name, const Json& payload) override {
    shell_.emit_to(label, name, payload);
  }

  void show_dialog(const DialogSpec& spec, ShellReply reply) override {
    GtkWidget* dialog =
        gtk_message_dialog_new(caller_.gtk_window(), GTK_DIALOG_MODAL, message_type(spec.kind),
                               GTK_BUTTONS_NONE, "%s", spec.message.c_str());
    use_screen_visual(dialog);
    if (!spec.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
    // A question guards a deletion or a loss of edits: Return (and the first
    // focus) answer the harmless way, so a key pressed before the user read
    // the question destroys nothing. A message box has only its OK; a
    // choice's harmless button is the one the page names.
    GtkWidget* harmless = nullptr;
    int harmless_response = GTK_RESPONSE_OK;
    if (!spec.choices.empty()) {
      for (std::size_t i = 0; i < spec.choices.size(); ++i) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), spec.choices[i].c_str(), static_cast<int>(i));
        if (i == spec.default_choice) {
          harmless = button;
          harmless_response = static_cast<int>(i);
        }
      }
    } else {
      if (!spec.cancel_label.empty()) {
        harmless = gtk_dialog_add_button(GTK_DIALOG(dialog), spec.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
        harmless_response = GTK_RESPONSE_CANCEL;
      }
      gtk_dialog_add_button(GTK_DIALOG(dialog), spec.ok_label.c_str(), GTK_RESPONSE_OK);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), harmless_response);
    if (harmless) gtk_window_set_focus(GTK_WINDOW(dialog), harmless);
    // A question is about what its window shows: a hidden or minimised
    // window comes forward with it (the tray's Quit asks over a hidden one).
    if (!spec.choices.empty() || harmless) {
      caller_.show();
      caller_.unminimize();
    }
    auto* pending = new DialogAnswer{std::move(reply), spec.boolean_answer, !spec.choices.empty()};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
    // Ends with the dialog.
    if (WebKitWebView* view = caller_.web_view()) {
      g_signal_connect_object(view, "load-changed", G_CALLBACK(on_asking_page_left), dialog,
                              static_cast<GConnectFlags>(0));
    }
    gtk_widget_show(dialog);
  }

  std::vector<std::string> window_labels() const override { return shell_.window_labels(); }

  std::optional<WindowState> window_state(const std::string& label) const override {
    WebWindow* w = shell_.find_window(label);
    if (!w) return std::nullopt;
    GtkWindow* window = w->gtk_window();
    WindowState state;
    state.definition = &w->definition();
    state.visible = w->is_visible();
    state.focused = gtk_window_is_active(window) != 0;
    state.maximized = window_flag(*w, GDK_WINDOW_STATE_MAXIMIZED);
    state.minimized = window_flag(*w, GDK_WINDOW_STATE_ICONIFIED);
    state.fullscreen = window_flag(*w, GDK_WINDOW_STATE_FULLSCREEN);
    state.enabled = gtk_widget_is_sensitive(GTK_WIDGET(window)) != 0;
    const char* title = gtk_window_get_title(window);
    state.title = title ? title : "";
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    state.scale_factor = scale;
    gtk_window_get_size(window, &state.outer_width, &state.outer_height);
    state.outer_width *= scale;
    state.outer_height *= scale;
    state.inner_width = gtk_widget_get_allocated_width(GTK_WIDGET(w->web_view())) * scale;
    state.inner_height = gtk_widget_get_allocated_height(GTK_WIDGET(w->web_view())) * scale;
    gtk_window_get_position(window, &state.x, &state.y);
    state.x *= scale;
    state.y *= scale;
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    state.dark_theme = dark != FALSE;
    return state;
  }

  bool toggle_maximize(const std::string& label) override {
    WebWindow* w = shell_.find_window(label);
    if (!w) return false;
    w->toggle_maximize();
    return true;
  }

  bool change_window(const std::string& label, WindowChange change) override {
    WebWindow* w = shell_.find_window(label);
    if (!w) return false;
    switch (change) {
      case WindowChange::show: w->show(); break;
      case WindowChange::hide: w->hide(); break;
      case WindowChange::focus:
        w->unminimize();
        w->focus();
        break;
    }
    return true;
  }

  void request_exit(int code) override { shell_.request_exit(code); }

 private:
  GtkShell& shell_;
  WebWindow& caller_;
};

}  // namespace

std::shared_ptr<ComponentHost> make_component_host(GtkShell& shell, WebWindow& caller) {
  return std::make_shared<GtkComponentHost>(shell, caller);
}

}  // namespace penlore::gtk
