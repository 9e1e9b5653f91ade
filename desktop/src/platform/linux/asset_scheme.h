// Serves the embedded front end under the shell's own page scheme: exact-path
// lookups, the file's MIME type and the Content-Security-Policy header on
// every answer. Requests for the bridge's call path (bridge_script.h) go to
// the shell's call handler instead. The scheme is registered secure (pages get a secure context)
// and CORS-enabled (module scripts load with CORS checks).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "embedded_assets.h"

namespace penlore::gtk {

// Takes a bridge call; it finishes the request, now or later, on the main thread.
using BridgeCallHandler = std::function<void(WebKitURISchemeRequest* request)>;

// Registers the scheme on `context`; `assets` must outlive it.
void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& assets,
                           const std::string& policy, BridgeCallHandler calls);

// Finishes `request` with `body` as a response that no cache keeps.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* reason,
                           std::string body, const std::string& content_type,
                           const std::string& policy);

}  // namespace penlore::gtk
