// The yardstick of bench/web_memory.sh: a bare WebKitGTK program showing the
// application's two pages, with nothing of Penlore's own around them.
//
//   bare_webview WEB_DIST_DIR
//
// One visible GTK window (960x680, the main window's size) with one web view
// loading index.html, and a hidden one (600x500) whose view is related to the
// first (the same web process, as the application does) loading
// quick-paste.html. Both pages come from WEB_DIST_DIR, the front-end build the
// application embeds, served under the same page scheme and origin. Default
// web context, default settings, no tray, no command layer: a small script in
// each page answers the page's bridge handshake and forwards its requests to
// one script message handler, which answers `get_status` with an
// uninitialized repository (so the main page shows its setup wizard, as the
// application does in a fresh home folder) and every other command with an
// error.
//
//   bare_webview --one-page
//
// The smallest program of the kind: one window of the same size with one web
// view loading one small page (a title, a line of text and a script of a few
// lines), served from memory under the same scheme, which sends `get_status`
// once and shows the answer: one round trip. The application's cost over it
// is all of its own (shell, command layer, front end, second view).
//
// With PENLORE_BENCH_TRACE=1 the moment the first answer is handed to a page
// is written to standard error as "penlore-bench first-answer NS" (monotonic
// clock), the same line the application writes.
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kBridge = R"JS((() => {
  const label = window.location.pathname.startsWith("/quick-paste") ? "quick-paste" : "main";
  const handler = window.webkit.messageHandlers.bare;
  const send = (type, body) =>
    window.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(body) }));
  window.addEventListener("penlore:hello", () => send("penlore:ready", { label }));
  window.addEventListener("penlore:request", (event) => {
    const request = JSON.parse(event.detail);
    handler.postMessage(JSON.stringify({ cmd: String(request.cmd) })).then((answer) =>
      send("penlore:response", Object.assign({ id: request.id }, JSON.parse(answer))));
  });
})();
)JS";

constexpr const char* kUninitialized =
    R"({"ok":true,"value":{"initialized":false,"sync_dir":"","git_remote":"","git_branch":"",)"
    R"("unpushed":0,"behind":0,"last_commit_id":"","last_commit_msg":"","last_commit_time":"",)"
    R"("checked_at":""}})";
constexpr const char* kRefused = R"({"ok":false,"error":"no command layer in the bare window"})";

// The one-page kind's page: its script asks once and shows the answer.
constexpr const char* kOnePage = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="UTF-8" /><title>Penlore</title></head>
<body><h1>Penlore</h1><p id="status">Starting</p>
<script>
window.webkit.messageHandlers.bare.postMessage(JSON.stringify({ cmd: "get_status" }))
  .then((answer) => {
    document.getElementById("status").textContent = JSON.parse(answer).value.initialized ? "Ready" : "Not set up";
  });
</script></body></html>
)HTML";

std::string web_dist;
bool one_page = false;
bool trace = false;
bool answered = false;

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* contents = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (one_page) {
    contents = g_strdup(kOnePage);
    size = std::strlen(kOnePage);
    path = "/index.html";
  } else if (path.find("..") != std::string::npos ||
      !g_file_get_contents((web_dist + path).c_str(), &contents, &size, &error)) {
    if (!error) error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream =
      g_memory_input_stream_new_from_data(contents, static_cast<gssize>(size), g_free);
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  gchar* mime = g_content_type_get_mime_type(type);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), mime);
  g_free(mime);
  g_free(type);
  g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  gchar* text = jsc_value_to_string(value);
  const bool status = std::string(text) == R"({"cmd":"get_status"})";
  g_free(text);
  JSCValue* answer =
      jsc_value_new_string(jsc_value_get_context(value), status ? kUninitialized : kRefused);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (trace && !answered) {
    answered = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "penlore-bench first-answer %lld\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  }
  return TRUE;
}

WebKitWebView* page_view(WebKitWebView* related, const char* page, int width, int height,
                         bool visible) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  if (!one_page) {
    WebKitUserScript* script =
        webkit_user_script_new(kBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  auto* view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             content, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, (std::string("penlore://localhost/") + page).c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (visible) gtk_widget_show(window);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WEB_DIST_DIR | --one-page\n", argv[0]);
    return 2;
  }
  one_page = std::string(argv[1]) == "--one-page";
  web_dist = argv[1];
  const char* trace_switch = std::getenv("PENLORE_BENCH_TRACE");
  trace = trace_switch && std::string(trace_switch) == "1";
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "penlore", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "penlore");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "penlore");

  WebKitWebView* main_view = page_view(nullptr, "index.html", 960, 680, true);
  if (!one_page) page_view(main_view, "quick-paste.html", 600, 500, false);
  gtk_main();
  return 0;
}
