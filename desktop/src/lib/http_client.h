// One HTTP GET through libcurl, for the few places that fetch from the web.
//
// Every call makes its own easy handle and drops it at the end, so no
// connection outlives a call. Only http and https are spoken (only https when
// asked), redirects included; transfers are bounded in time and size. Failures are described
// in one line that names the kind of failure and the address, for example
// "error sending request for url (https://example.com/a.png)".
//
// Threading: safe from any thread; blocks the calling thread for the whole
// transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

struct HttpGetOptions {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds total_timeout{120000};
  // The transfer stops once the body would grow past this.
  std::uint64_t max_body_bytes = 50ull * 1024 * 1024;
  long max_redirects = 10;
  // None: libcurl's proxy environment (http_proxy, https_proxy, no_proxy,
  // ...); an empty text: no proxy at all; otherwise the proxy's address,
  // used for every host (no_proxy is not read).
  std::optional<std::string> proxy;
  // Refuse plain http, for the address and for every redirect.
  bool https_only = false;
  // A PEM file of certificate authorities trusted instead of the system's
  // (empty: the system's).
  std::string ca_file;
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

// Receives a successful (2xx) response's body as it arrives.
struct HttpBodySink {
  // Once, before the first piece (or at the end of an empty body), with the
  // announced length when the server gave one.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // Each piece in order; an error stops the transfer and is returned as is.
  std::function<Status(std::string_view piece)> on_data;
};

// Like `http_get`, with the body handed to `sink` instead of kept; the
// returned response's body is always empty. A failure after the body started
// means the sink saw only part of it.
Result<HttpResponse> http_get_stream(const std::string& url, const HttpGetOptions& options,
                                     const HttpBodySink& sink);

// The standard reason phrase of an HTTP status ("Not Found" for 404), or
// none for a code without one.
std::optional<std::string> http_reason_phrase(long status);

}  // namespace penlore
