#include "platform/linux/bridge_script.h"

#include <fmt/format.h>

#include <random>

#include "lib/json.h"
#include "platform/asset_serving.h"

namespace penlore::gtk {
namespace {

// %LABEL%, %ADDRESS%, %HEADER% and %TOKEN% are replaced by JSON strings.
// An answer is a JSON object {ok, value | error}; the page's response is
// that object with the request's id first, put together as text.
constexpr const char* kScript = R"JS((() => {
  "use strict";
  const label = %LABEL%;
  const address = %ADDRESS%;
  const headers = { [%HEADER%]: %TOKEN% };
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
    const id = Number(request.id);
    const body = JSON.stringify({ cmd: String(request.cmd), args: request.args ?? {} });
    fetch(address, { method: "POST", headers, body, cache: "no-store" })
      .then((response) => {
        if (!response.ok) throw new Error(`Command channel refused (${response.status})`);
        return response.text();
      })
      .then(
        (answer) =>
          window.dispatchEvent(new CustomEvent("penlore:response", { detail: `{"id":${id},${answer.slice(1)}` })),
        (error) => send("penlore:response", { id, ok: false, error: String(error && error.message || error) }),
      );
  });
  Object.defineProperty(window, "__penloreDeliver", {
    value: (message) => send("penlore:event", JSON.parse(message)),
  });
})();
)JS";

}  // namespace

std::string new_bridge_token() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", random());
  return token;
}

std::string bridge_script(const std::string& window_label, const std::string& token) {
  std::string script = kScript;
  const std::pair<const char*, std::string> fields[] = {
      {"%LABEL%", window_label},
      {"%ADDRESS%", std::string(kPageOrigin) + kBridgeCallPath},
      {"%HEADER%", kBridgeTokenHeader},
      {"%TOKEN%", token}};
  for (const auto& [name, value] : fields) {
    script.replace(script.find(name), std::string_view(name).size(), Json(value).dump());
  }
  return script;
}

std::string bridge_delivery_call(const std::string& message_json) {
  // A JSON string literal is a valid script string literal.
  return "window.__penloreDeliver(" + Json(message_json).dump() + ");";
}

}  // namespace penlore::gtk
