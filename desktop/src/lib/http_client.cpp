/*
 * Runs HTTP GET requests through libcurl, with a fresh handle for each request, and passes the
 * body piece by piece to a sink the caller supplies. The header and body callbacks share one
 * record on the requesting function's stack, where they note why they stopped a transfer. Once the
 * transfer returns, that record is read before libcurl's own result code, which cannot tell these
 * reasons apart. A status outside 200 to 299 comes back as a response with an empty body, not as
 * an error. The buffering variant is the streaming one with a sink that appends to a string.
 */
#include "lib/http_client.h"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

namespace penlore {

namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlEasyDeleter>;

// libcurl's global set-up must run once before the first handle, and not
// concurrently with other libcurl calls.
CurlHandle make_curl_handle() {
  static std::once_flag once;
  // Threads that arrive during the first call wait here until the set-up has finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return CurlHandle(curl_easy_init());
}

// What the callbacks learn while the transfer runs.
struct Transfer {
  CURL* handle = nullptr;
  // Borrowed from the caller of http_get_stream, which blocks until the transfer is over.
  const HttpBodySink* sink = nullptr;
  std::uint64_t max_body_bytes = 0;
  // Bytes accepted under the limit so far, counted before the sink sees them.
  std::uint64_t received = 0;
  std::optional<std::string> content_type;
  // Set by the first body piece, even when its status is then refused.
  bool body_started = false;
  bool refused_status = false;
  bool too_large = false;
  // The sink's own failure, returned unchanged.
  std::optional<Error> sink_error;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// Strips the blanks and the line end that libcurl leaves on a header line; text of blanks alone
// gives an empty view.
std::string_view trim_header_space(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Only the line's letters are folded to lower case, so `name` must be given in lower case. The
// size test comes first so that reading the character after the name stays inside the line.
bool header_name_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

// libcurl calls this for each header line, and the text is not null-terminated. Returning anything
// but the full byte count would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line; only the
  // last response's headers count.
  if (line.starts_with("HTTP/")) t->content_type.reset();
  constexpr std::string_view kContentType = "content-type";
  if (header_name_is(line, kContentType)) {
    // The name has 12 characters and the colon one, so "Content-Type: text/html" is cut at 13 and
    // trimmed to "text/html". A repeated header replaces the earlier value.
    t->content_type = std::string(trim_header_space(line.substr(kContentType.size() + 1)));
  }
  return size * count;
}

std::optional<std::uint64_t> announced_length(CURL* handle) {
  curl_off_t length = -1;
  // libcurl reports -1 when the server announced no length, as with a chunked body.
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

// Returning fewer bytes than were given makes libcurl end the transfer with a write error; the
// flag or error stored just before tells http_get_stream the real cause.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->body_started) {
    t->body_started = true;
    long status = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
      t->refused_status = true;
      return 0;  // stops the transfer: the body of a failure is not read
    }
    if (t->sink->on_start) t->sink->on_start(announced_length(t->handle));
  }
  const size_t n = size * count;
  // Tested before the piece is delivered, so the sink never gets more than the limit. With a limit
  // of 10 and 8 received, a piece of 2 passes and a piece of 3 is refused whole.
  if (t->received + n > t->max_body_bytes) {
    t->too_large = true;
    return 0;
  }
  t->received += n;
  if (Status taken = t->sink->on_data(std::string_view(data, n)); !taken) {
    t->sink_error = taken.err();
    return 0;
  }
  return n;
}

std::string effective_url(CURL* handle, const std::string& fallback) {
  char* url = nullptr;
  // The string belongs to the handle, so it is copied into the result here.
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) return url;
  return fallback;
}

std::string describe_failure(CURLcode code, CURL* handle, const Transfer& t, const std::string& url,
                             const HttpGetOptions& options) {
  const std::string at = effective_url(handle, url);
  long redirects = 0;
  curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
  // Comes before the switch because a stop by on_body arrives as a plain write error, while
  // CURLE_FILESIZE_EXCEEDED comes from libcurl's own limit.
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return fmt::format("response body larger than {} bytes for url ({})", options.max_body_bytes, at);
  }
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return fmt::format("operation timed out for url ({})", at);
    case CURLE_TOO_MANY_REDIRECTS:
      return fmt::format("error following redirect for url ({})", at);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      // After a redirect the bad address is the one redirected to; with none followed it is the
      // caller's own URL.
      if (redirects > 0) return fmt::format("error following redirect for url ({})", at);
      return fmt::format("builder error for url ({})", at);
    case CURLE_BAD_CONTENT_ENCODING:
      return fmt::format("error decoding response body for url ({})", at);
    default:
      break;
  }
  if (t.body_started || code == CURLE_PARTIAL_FILE) {
    return fmt::format("request or response body error for url ({})", at);
  }
  return fmt::format("error sending request for url ({})", at);
}

}  // namespace

// `sink.on_data` must be set, since on_body calls it unchecked; `on_start` may be empty.
Result<HttpResponse> http_get_stream(const std::string& url, const HttpGetOptions& options,
                                     const HttpBodySink& sink) {
  CurlHandle handle = make_curl_handle();
  if (!handle) return make_error(fmt::format("builder error for url ({})", url));
  CURL* h = handle.get();

  Transfer t;
  t.handle = h;
  t.sink = &sink;
  t.max_body_bytes = options.max_body_bytes;

  const char* protocols = options.https_only ? "https" : "http,https";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects get the same list, so an https-only request cannot be led to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  if (!options.ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
    // Clears the default certificate directory, so that it is not consulted besides the given
    // file.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  // Lets libcurl give up early when the announced length is too large; on_body still counts, as a
  // length may be missing. Zero means no limit to libcurl, but on_body then refuses any non-empty
  // piece.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
  // Time-outs must not use signals: this runs on worker threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (options.proxy) {
    curl_easy_setopt(h, CURLOPT_PROXY, options.proxy->c_str());
    // A chosen proxy serves every host: an inherited no_proxy must not
    // exempt some, as it no longer reaches the children either.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

  // The flag is tested first because a refused body leaves `code` as a write error. The second
  // half covers a failure status without a body, such as an empty 404, where on_body never ran.
  if (t.refused_status || (code == CURLE_OK && !is_success(status))) {
    return HttpResponse{status, t.content_type, {}};
  }
  // Must precede the test of `code`, or the sink's error would be lost behind a general message.
  if (t.sink_error) return *t.sink_error;
  if (code != CURLE_OK) return make_error(describe_failure(code, h, t, url, options));
  // A successful response with an empty body never reaches on_body, so the start is announced here
  // instead.
  if (!t.body_started && sink.on_start) sink.on_start(announced_length(h));
  return HttpResponse{status, std::move(t.content_type), {}};
}

Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options) {
  std::string body;
  HttpBodySink sink;
  sink.on_data = [&body](std::string_view piece) {
    body.append(piece);
    return ok_status();
  };
  auto response = http_get_stream(url, options, sink);
  // On an error the partial body is dropped. For a refused status `body` is still empty, because
  // on_body stops before calling the sink.
  if (response) response->body = std::move(body);
  return response;
}

// A status missing from the table, such as 306 or 299, gives nothing, so the caller must cope
// without a phrase.
std::optional<std::string> http_reason_phrase(long status) {
  static const std::map<long, const char*> phrases = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  auto it = phrases.find(status);
  if (it == phrases.end()) return std::nullopt;
  return std::string(it->second);
}

}  // namespace penlore
