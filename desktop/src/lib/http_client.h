// One HTTP GET through libcurl, for the few places that fetch from the web.
//
// Every call makes its own easy handle and drops it at the end, so no
// connection outlives a call. Only http and https are spoken, redirects
// included; transfers are bounded in time and size. Failures are described
// in one line that names the kind of failure and the address, for example
// "error sending request for url (https://example.com/a.png)".
//
// Threading: safe from any thread; blocks the calling thread for the whole
// transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "utils/result.h"

namespace penlore {

struct HttpGetOptions {
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds total_timeout{120};
  // The transfer stops once the body would grow past this.
  std::uint64_t max_body_bytes = 50ull * 1024 * 1024;
  long max_redirects = 10;
  // None: libcurl's proxy environment (http_proxy, https_proxy, no_proxy,
  // ...); an empty text: no proxy at all; otherwise the proxy's address,
  // used for every host (no_proxy is not read).
  std::optional<std::string> proxy;
};

struct HttpResponse {
  // The final status after redirects.
  long status = 0;
  // The final response's Content-Type value as received (surrounding white
  // space removed); none when the header is absent.
  std::optional<std::string> content_type;
  // The body; left empty when the status is outside 200..299, whose body is
  // never read.
  std::string body;
};

// Fails only when no usable final response arrived: the address is not a
// valid http(s) address, the connection or the request failed, a redirect
// could not be followed, the body broke off, the time ran out or the body
// passed the size limit.
Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options = {});

// The standard reason phrase of an HTTP status ("Not Found" for 404), or
// none for a code without one.
std::optional<std::string> http_reason_phrase(long status);

}  // namespace penlore
