#include "platform/linux/bridge_script.h"

#include "lib/json.h"

namespace penlore::gtk {
namespace {

// %LABEL% is replaced by the window label as a JSON string.
constexpr const char* kScript = R"JS((() => {
  "use strict";
  const label = %LABEL%;
  const handler = window.webkit.messageHandlers.penlore;
  const send = (type, body) =>
    window.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(body) }));
  window.addEventListener("penlore:hello", () => send("penlore:ready", { label }));
  window.addEventListener("penlore:request", (event) => {
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch {
      return;
    }
    const id = request.id;
    handler.postMessage(JSON.stringify({ cmd: String(request.cmd), args: request.args ?? {} })).then(
      (answer) => send("penlore:response", Object.assign({ id }, JSON.parse(answer))),
      (error) => send("penlore:response", { id, ok: false, error: String(error && error.message || error) }),
    );
  });
  Object.defineProperty(window, "__penloreDeliver", {
    value: (message) => send("penlore:event", JSON.parse(message)),
  });
})();
)JS";

}  // namespace

std::string bridge_script(const std::string& window_label) {
  std::string script = kScript;
  std::string token = "%LABEL%";
  script.replace(script.find(token), token.size(), Json(window_label).dump());
  return script;
}

std::string bridge_delivery_call(const std::string& message_json) {
  // A JSON string literal is a valid script string literal.
  return "window.__penloreDeliver(" + Json(message_json).dump() + ");";
}

}  // namespace penlore::gtk
