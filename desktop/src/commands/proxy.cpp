/*
 * Translates the saved proxy settings into changes for the environment overlay, naming each
 * variable in upper and lower case because programs differ in which they read.
 */
#include "commands/proxy.h"

#include <algorithm>

#include "commands/desktop_settings.h"
#include "utils/url.h"

namespace penlore {

ProxyMode proxy_mode_from_request(std::string_view mode) {
  if (mode == "custom") return ProxyMode::custom;
  if (mode == "none") return ProxyMode::none;
  return ProxyMode::system;
}

std::vector<EnvironmentChange> proxy_environment(ProxyMode mode, const std::string& url) {
  if (mode == ProxyMode::none) {
    return {{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
            {"https_proxy", std::nullopt}, {"NO_PROXY", "*"},           {"no_proxy", "*"}};
  }
  if (mode == ProxyMode::custom && !url.empty()) {
    return {{"HTTP_PROXY", url}, {"http_proxy", url}, {"HTTPS_PROXY", url},
            {"https_proxy", url}, {"NO_PROXY", std::nullopt}, {"no_proxy", std::nullopt}};
  }
  // System mode, and custom mode with an empty URL, change no variable.
  return {};
}

Status check_proxy_url(std::string_view url) {
  // The unsigned parameter matters: the UTF-8 byte 0xC3 compares as 195, but as a signed char it
  // would be -61 and be rejected as a control character.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    return make_error("Invalid proxy URL: control characters are not allowed");
  }
  auto parsed = parse_url(url);
  if (!parsed) return make_error("Invalid proxy URL: " + parsed.error());
  return ok_status();
}

void apply_proxy_env() {
  const DesktopSettings settings = load_desktop_settings();
  set_environment_overlay(proxy_environment(settings.proxy_mode, settings.proxy_url));
}

}  // namespace penlore
