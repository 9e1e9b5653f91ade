// The bridge between a page and the shell. It runs in a script world of its
// own ("penlore-bridge"), injected only into the top frame of the
// application's own pages, and is the only code that can reach the native
// message handler: page scripts and other frames cannot. Pages talk to it
// with DOM events whose details are JSON texts (web/src/bridge/transport.ts
// holds the page side of the same protocol).
#pragma once

#include <string>

namespace penlore::gtk {

inline constexpr const char* kBridgeWorld = "penlore-bridge";
inline constexpr const char* kBridgeHandler = "penlore";

// The script for a window with this label.
std::string bridge_script(const std::string& window_label);

// A call of the bridge's event delivery for `message_json` (a JSON object
// {event, payload, handlers}), to run in the bridge world.
std::string bridge_delivery_call(const std::string& message_json);

}  // namespace penlore::gtk
