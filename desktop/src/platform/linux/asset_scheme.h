// Serves the embedded front end under the shell's own page scheme: exact-path
// lookups, the file's MIME type and the Content-Security-Policy header on
// every answer. The scheme is registered secure (pages get a secure context)
// and CORS-enabled (module scripts load with CORS checks).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "embedded_assets.h"

namespace penlore::gtk {

// Registers the scheme on `context`; `assets` and `policy` must outlive it.
void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssetTable& assets,
                           const std::string& policy);

}  // namespace penlore::gtk
