#include "commands/settings/proxy.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "commands/settings/desktop_settings.h"
#include "utils/url.h"
#include "utils/window_text.h"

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
  return {};
}

Status check_proxy_url_length(std::string_view url) {
  if (url.size() > kMaxProxyUrlBytes) {
    return make_error(
        fmt::format(window_text("Invalid proxy URL: longer than {} bytes"), kMaxProxyUrlBytes));
  }
  return ok_status();
}

Status check_proxy_url(std::string_view url) {
  if (Status length = check_proxy_url_length(url); !length) return length;
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    return make_error(window_text("Invalid proxy URL: control characters are not allowed"));
  }
  auto parsed = parse_url(url);
  if (!parsed) return make_error(fmt::format(window_text("Invalid proxy URL: {}"), parsed.error()));
  // The URL becomes HTTP_PROXY and HTTPS_PROXY of every git and curl child:
  // only the schemes they speak to a proxy, and a proxy host.
  static constexpr std::string_view kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::find(std::begin(kSchemes), std::end(kSchemes), parsed->scheme) == std::end(kSchemes)) {
    return make_error(fmt::format(
        window_text("Invalid proxy URL: the scheme must be http, https, socks4, socks4a, socks5 or "
                    "socks5h, not {}"),
        parsed->scheme));
  }
  if (!parsed->has_host || parsed->host.empty())
    return make_error(window_text("Invalid proxy URL: empty host"));
  return ok_status();
}

void apply_proxy_env() {
  DesktopSettings settings = load_desktop_settings();
  // A URL written into the file by hand is held to the same rules as one
  // the settings page sends; one that fails them is not exported.
  if (settings.proxy_mode == ProxyMode::custom && !settings.proxy_url.empty() &&
      !check_proxy_url(settings.proxy_url)) {
    settings.proxy_mode = ProxyMode::system;
  }
  set_environment_overlay(proxy_environment(settings.proxy_mode, settings.proxy_url));
}

}  // namespace penlore
