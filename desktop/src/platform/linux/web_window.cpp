#include "platform/linux/web_window.h"

#include <algorithm>

#include <time.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/json.h"
#include "platform/asset_serving.h"
#include "platform/desktop_services.h"
#include "platform/linux/asset_scheme.h"
#include "platform/linux/bridge_script.h"
#include "platform/linux/file_drop_target.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/screen_visual.h"
#include "platform/linux/shell.h"
#include "platform/shell_texts.h"

namespace penlore::gtk {
namespace {

// The token of this process's bridge calls: only the bridge script of its
// windows knows it.
const std::string& bridge_token() {
  static const std::string token = new_bridge_token();
  return token;
}

// With `trace`, the first answer of the process writes the moment it is
// handed to its page: "penlore-bench first-answer NS", monotonic clock.
void trace_answer(bool trace) {
  static bool answered = false;
  if (!trace || answered) return;
  answered = true;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "penlore-bench first-answer %lld\n",
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

// One waiting bridge call. Its request is finished exactly once, on the main
// thread: with the command's answer, or, when the last holder drops the call
// unanswered, with an error, so that the page never waits for ever. `then`
// runs right after.
struct PendingCall {
  WebKitURISchemeRequest* request;
  std::string policy;
  bool trace;
  std::function<void()> then;
  bool answered = false;

  void finish(std::string body) {
    if (answered) return;
    answered = true;
    finish_scheme_request(request, 200, "OK", std::move(body), "application/json", policy);
    trace_answer(trace);
    if (then) std::exchange(then, nullptr)();
  }
};

std::string answer_text(bool ok, const Json& value) {
  return json_text(Json{{"ok", ok}, {ok ? "value" : "error", value}});
}

Reply make_reply(WebKitURISchemeRequest* request, std::string policy, bool trace,
                 std::function<void()> then) {
  g_object_ref(request);
  std::shared_ptr<PendingCall> call(
      new PendingCall{request, std::move(policy), trace, std::move(then)}, [](PendingCall* c) {
        run_on_main([c] {
          c->finish(answer_text(false, "The command ended without an answer"));
          g_object_unref(c->request);
          delete c;
        });
      });
  return [call](bool ok, const Json& value) {
    run_on_main([call, text = answer_text(ok, value)]() mutable { call->finish(std::move(text)); });
  };
}

// The request's body; nothing when it has none or it cannot be read. WebKit
// hands the body over whole, so the reads do not wait.
std::optional<std::string> request_body(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return std::nullopt;
  std::string body;
  char buffer[64 * 1024];
  for (;;) {
    gssize read = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (read < 0) return std::nullopt;
    if (read == 0) return body;
    body.append(buffer, static_cast<std::size_t>(read));
  }
}

// Addresses that the opener takes instead of the window.
bool is_external_address(const std::string& uri) {
  for (const char* scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.rfind(scheme, 0) == 0) return true;
  }
  return false;
}

// The application's two pages; a window never navigates anywhere else.
// Tells a transparent window's page whether what lies behind the window
// shows through its clear areas: only a compositing manager makes them
// clear; without one they would show leftover pixels, so the page paints
// its own opaque background ("opaque"), as it does until it is told.
void mark_backdrop(WebKitWebView* view, bool composited) {
  std::string call = std::string("document.documentElement.dataset.windowBackdrop = \"") +
                     (composited ? "clear" : "opaque") + "\";";
  webkit_web_view_evaluate_javascript(view, call.c_str(), static_cast<gssize>(call.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// The label a kept right-click item shows in the interface language, or
// null for an item the window leaves out: anything that navigates or opens
// (back, forward, stop, reload, open or download a link, image or frame,
// the inspector), media controls and the toolkit's submenus.
const char* kept_menu_label(WebKitContextMenuAction action, const ContextMenuTexts& texts) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return texts.cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return texts.copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return texts.paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return texts.paste_as_plain_text;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return texts.delete_selection;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return texts.select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI: return texts.insert_emoji;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return texts.copy_link;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return texts.copy_image;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD: return texts.copy_image_address;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND: return texts.no_guesses;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING: return texts.ignore_spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING: return texts.learn_spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return texts.ignore_grammar;
    default: return nullptr;
  }
}

GObjectPtr<GdkPixbuf> icon_pixbuf(const RgbaImage& icon) {
  if (icon.rgba.empty()) return nullptr;
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
}

}  // namespace

WebWindow::WebWindow(GtkShell& shell, const WindowDefinition& definition, WebKitWebContext* context,
                     WebKitWebView* related, const RgbaImage& icon, bool automation)
    : shell_(shell), definition_(definition) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  std::string script = bridge_script(definition_.label, bridge_token());
  const char* allow[] = {"penlore://localhost/*", nullptr};
  UserScriptPtr user_script(webkit_user_script_new_for_world(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr));
  webkit_user_content_manager_add_script(content.get(), user_script.get());
  if (const std::string& test = shell_.options().page_script; !test.empty() && definition_.label == "main") {
    UserScriptPtr test_script(webkit_user_script_new(test.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow,
                                                     nullptr));
    webkit_user_content_manager_add_script(content.get(), test_script.get());
  }

  GObjectPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
      "enable-developer-extras", automation, "javascript-can-access-clipboard", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-back-forward-navigation-gestures",
      FALSE, "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls",
      FALSE, "enable-write-console-messages-to-stdout", automation, nullptr));
  // A related view takes its web context (and process) from the view it is
  // related to; WebKit ignores "is-controlled-by-automation" beside
  // "related-view" and logs a critical warning for it, so only the first
  // view is given it.
  view_ = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             content.get(), "settings", settings.get(), nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                             content.get(), "settings", settings.get(),
                             "is-controlled-by-automation", automation, nullptr));

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, definition_.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(definition_.width),
                              static_cast<int>(definition_.height));
  if (definition_.min_width || definition_.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(definition_.min_width.value_or(0));
    hints.min_height = static_cast<int>(definition_.min_height.value_or(0));
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!definition_.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(window_), static_cast<int>(definition_.width),
                                static_cast<int>(definition_.height));
    gtk_window_set_resizable(window_, FALSE);
  }
  if (definition_.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window_, definition_.decorations);
  gtk_window_set_keep_above(window_, definition_.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, definition_.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, definition_.skip_taskbar);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, definition_.focused);
  if (GObjectPtr<GdkPixbuf> pixbuf = icon_pixbuf(icon)) gtk_window_set_icon(window_, pixbuf.get());
  if (definition_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
    g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
  } else {
    use_screen_visual(GTK_WIDGET(window_));
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  drop_target_ = std::make_unique<FileDropTarget>(
      GTK_WIDGET(view_), [this](const std::string& event, const Json& payload) {
        shell_.emit_to(label(), event, payload);
      });
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  gtk_widget_show(GTK_WIDGET(view_));
  if (definition_.visible) gtk_widget_show(GTK_WIDGET(window_));
}

void WebWindow::load_page() {
  if (view_) webkit_web_view_load_uri(view_, page_address(definition_.url).c_str());
}

WebWindow::~WebWindow() {
  drop_target_.reset();
  if (window_) {
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void WebWindow::show() {
  if (window_) gtk_widget_show(GTK_WIDGET(window_));
}
void WebWindow::hide() {
  if (window_) gtk_widget_hide(GTK_WIDGET(window_));
}
void WebWindow::unminimize() {
  if (window_) gtk_window_deiconify(window_);
}
void WebWindow::focus(std::uint32_t event_time) {
  if (window_) gtk_window_present_with_time(window_, event_time ? event_time : GDK_CURRENT_TIME);
}
void WebWindow::set_startup_id(const std::string& startup_id) {
  if (window_ && !startup_id.empty()) gtk_window_set_startup_id(window_, startup_id.c_str());
}
bool WebWindow::is_visible() const {
  return window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}
void WebWindow::toggle_maximize() {
  if (!window_) return;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void WebWindow::deliver(const std::string& event, const Json& payload) {
  if (!view_) return;
  Json handlers = Json::array();
  for (const auto& [id, name] : listeners_) {
    if (name == event) handlers.push_back(id);
  }
  if (handlers.empty()) return;
  Json message = {{"event", event}, {"payload", payload}, {"handlers", handlers}};
  std::string call = bridge_delivery_call(json_text(message));
  webkit_web_view_evaluate_javascript(view_, call.c_str(), static_cast<gssize>(call.size()),
                                      kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

bool WebWindow::listens_to(const std::string& event) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [&](const auto& listener) { return listener.second == event; });
}

void WebWindow::take_call(WebKitURISchemeRequest* request) {
  const std::string& policy = shell_.context_.config.security.content_security_policy;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* token = headers ? soup_message_headers_get_one(headers, kBridgeTokenHeader) : nullptr;
  if (!method || std::string_view(method) != "POST" || !token || token != bridge_token()) {
    finish_scheme_request(request, 403, "Forbidden", "Not a bridge call", "text/plain", policy);
    return;
  }
  Reply answer = make_reply(request, policy, shell_.options().trace_first_answer,
                            std::exchange(first_answered_, nullptr));
  // Only the application's own pages are answered; the bridge world exists
  // only in their top frame, and the page address is checked again here.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  std::optional<std::string> body = request_body(request);
  if (!uri || !is_app_address(uri) || !body) {
    answer(false, "Command channel refused: not an application page");
    return;
  }
  shell_.handle_request(*this, *body, std::move(answer));
}

gboolean WebWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_address(uri)) {
    // No history: the pages keep their own (a document's back control).
    if (webkit_navigation_action_get_navigation_type(action) ==
        WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    const char* current = webkit_web_view_get_uri(view);
    const bool reload =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
    if (may_navigate_window(current ? current : "", uri,
                            static_cast<WebWindow*>(self)->page_committed_, reload)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // Web, mail and telephone links go to the user's default handler, and only
  // when the user clicked them.
  if (is_external_address(uri) && webkit_navigation_action_is_user_gesture(action)) {
    if (auto* opener = desktop_services().opener) (void)opener->open_url(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // A new document starts with no listeners.
  if (event == WEBKIT_LOAD_COMMITTED) {
    window->listeners_.clear();
    window->page_committed_ = true;
  }
  if (event == WEBKIT_LOAD_FINISHED && window->definition_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window->window_));
    mark_backdrop(window->view_, gdk_screen_is_composited(screen));
  }
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self) {
  // Its page is gone with its listeners: nothing waits for an event now.
  static_cast<WebWindow*>(self)->listeners_.clear();
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const ContextMenuTexts& texts = context_menu_texts(window->shell_.language());
  // The kept items, in order; null marks a separator.
  std::vector<GObjectPtr<WebKitContextMenuItem>> kept;
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!kept.empty() && kept.back()) kept.emplace_back(nullptr);
      continue;
    }
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) {
      // A replacement word: its label is the word itself.
      kept.emplace_back(
          GObjectPtr<WebKitContextMenuItem>(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item))));
    } else if (const char* label = kept_menu_label(action, texts)) {
      kept.emplace_back(
          GObjectPtr<WebKitContextMenuItem>(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref_sink(
              webkit_context_menu_item_new_from_stock_action_with_label(action, label)))));
    }
  }
  if (!kept.empty() && !kept.back()) kept.pop_back();
  webkit_context_menu_remove_all(menu);
  for (auto& item : kept) {
    webkit_context_menu_append(menu, item ? item.get() : webkit_context_menu_item_new_separator());
  }
  // Nothing left (a right click on the page's background): no menu at all.
  return kept.empty() ? TRUE : FALSE;
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    return FALSE;
  }
  // The page stays; it asks its own question in its language, and leaves
  // itself when the user agrees.
  webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  auto* window = static_cast<WebWindow*>(self);
  window->shell_.emit_to(window->label(), kLeaveRequestedEvent, nullptr);
  return TRUE;
}

void WebWindow::on_composited_changed(GdkScreen* screen, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->view_) mark_backdrop(window->view_, gdk_screen_is_composited(screen));
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  return window->close_handler_ && window->close_handler_() ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget* widget, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(widget), self);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->listeners_.clear();
  window->drop_target_.reset();
  window->shell_.on_window_destroyed(window);
}

}  // namespace penlore::gtk
