// The proxy setting applied to child processes.
//
// The stored choice becomes the six proxy variables (both spellings of
// HTTP_PROXY, HTTPS_PROXY and NO_PROXY: curl and git read the lower-case
// ones, so an inherited lower-case value would otherwise win) in the overlay
// that every child process starts with (utils/child_environment.h). This
// process's own environment is never written: threads run by then. "system"
// leaves the variables as the program found them at start-up.
//
// Safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "commands/settings/desktop_settings.h"
#include "utils/child_environment.h"
#include "utils/result.h"

namespace penlore {

// "custom" and "none" exactly; any other text is system.
ProxyMode proxy_mode_from_request(std::string_view mode);

// The overlay for a proxy choice: none removes the four proxy variables and
// sets both NO_PROXY spellings to "*"; custom with a URL sets the four to it
// and removes NO_PROXY; system, and custom without a URL, change nothing.
std::vector<EnvironmentChange> proxy_environment(ProxyMode mode, const std::string& url);

// The longest proxy URL stored, in any mode.
inline constexpr std::size_t kMaxProxyUrlBytes = 2048;

// "Invalid proxy URL: longer than 2048 bytes" for a longer text.
Status check_proxy_url_length(std::string_view url);

// A custom proxy URL must be of sane length, parse as an absolute URL, use
// one of the schemes http, https, socks4, socks4a, socks5 and socks5h, and
// name a host: "Invalid proxy URL: " and what is wrong (the parser's
// description where it fails). Control characters (NUL, line breaks) are
// refused before parsing, as no environment variable can carry them
// faithfully.
Status check_proxy_url(std::string_view url);

// Loads the settings and puts their proxy choice into the children's overlay.
void apply_proxy_env();

}  // namespace penlore
