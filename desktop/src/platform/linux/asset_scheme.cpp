/*
 * Answers requests for the page scheme. `serve` turns the address into a path, hands the bridge
 * path to the call handler and looks up any other in the embedded table; a file and a 404 both
 * leave through `finish_scheme_request`. One `SchemeSource`, made at registration, carries the
 * table, policy and handler to each request.
 */
#include "platform/linux/asset_scheme.h"

#include "platform/asset_serving.h"
#include "platform/linux/bridge_script.h"
#include "platform/linux/gobject_ptr.h"

namespace penlore::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* reason,
                           std::string body, const std::string& content_type,
                           const std::string& policy) {
  // Taken before the move below, which leaves `body` with unspecified contents.
  auto size = static_cast<gint64>(body.size());
  // WebKit may read the stream after this function returns, so the body lives on the heap and the
  // free function deletes it when the last reference to the bytes goes.
  auto* heap = new std::string(std::move(body));
  GBytesPtr bytes(g_bytes_new_with_free_func(heap->data(), heap->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, heap));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes over the headers.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

namespace {

struct SchemeSource {
  const EmbeddedAssetTable* assets;
  std::string policy;
  BridgeCallHandler calls;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* source = static_cast<const SchemeSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = asset_path_for_address(uri ? uri : "");
  // Tested before the lookup, so a bridge call never ends as a 404. Nothing is finished here: the
  // handler has to finish the request itself.
  if (path && *path == kBridgeCallPath) {
    source->calls(request);
    return;
  }
  std::optional<std::string> file;
  if (path) file = source->assets->lookup(*path);
  if (!file) {
    finish_scheme_request(request, 404, "Not Found", "Not found", "text/plain", source->policy);
    return;
  }
  // A file is found only when `path` is set, so reading `*path` is valid here.
  finish_scheme_request(request, 200, "OK", std::move(*file), content_type_for_path(*path), source->policy);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& assets,
                           const std::string& policy, BridgeCallHandler calls) {
  // The context owns this through the destroy function below. Policy and handler are held by
  // value, the table only by address.
  auto* source = new SchemeSource{&assets, policy, std::move(calls)};
  webkit_web_context_register_uri_scheme(
      context, kPageScheme, serve, source, [](gpointer p) { delete static_cast<SchemeSource*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace penlore::gtk
