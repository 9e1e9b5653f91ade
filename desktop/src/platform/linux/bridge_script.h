// The bridge between a page and the shell. It runs in a script world of its
// own ("penlore-bridge"), injected only into the top frame of the
// application's own pages. It sends each command as a POST to the page
// scheme's `kBridgeCallPath`, with the process's bridge token in the
// `kBridgeTokenHeader` header; only this script knows the token (page scripts
// and other frames cannot read a script world's text), and the shell answers
// no call without it. The answer comes back as the body of that request:
// bytes, never a script value made in the native process. Pages talk to the
// bridge with DOM events whose details are JSON texts
// (web/src/bridge/transport.ts holds the page side of the same protocol).
#pragma once

#include <string>

namespace penlore::gtk {

inline constexpr const char* kBridgeWorld = "penlore-bridge";
inline constexpr const char* kBridgeCallPath = "/__bridge";
inline constexpr const char* kBridgeTokenHeader = "X-Penlore-Bridge";

// A fresh random token (32 hex digits) for the bridge calls of this process.
std::string new_bridge_token();

// The script for a window with this label.
std::string bridge_script(const std::string& window_label, const std::string& token);

// A call of the bridge's event delivery for `message_json` (a JSON object
// {event, payload, handlers}), to run in the bridge world.
std::string bridge_delivery_call(const std::string& message_json);

}  // namespace penlore::gtk
