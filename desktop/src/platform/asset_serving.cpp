/*
 * Decides which addresses belong to the application's own pages, which asset an address names and
 * where a window may go. asset_path_for_address first asks is_app_address and then reduces the
 * address to a checked path; may_navigate_window accepts a target only if that path is one of two
 * pages. content_type_for_path works apart from these, on the path's extension.
 */
#include "platform/asset_serving.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace penlore {

std::string page_address(const std::string& start_url) {
  if (start_url.find("://") != std::string::npos) return start_url;
  std::string path = start_url;
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  return std::string(kPageOrigin) + path;
}

bool is_app_address(std::string_view address) {
  std::string_view origin = kPageOrigin;
  if (!address.starts_with(origin)) return false;
  return address.size() == origin.size() || address[origin.size()] == '/';
}

bool may_navigate_window(std::string_view current, std::string_view target, bool page_committed,
                         bool reload) {
  auto path = asset_path_for_address(target);
  if (!path || (*path != "/index.html" && *path != "/quick-paste.html")) return false;
  if (!page_committed) return true;
  const auto document = [](std::string_view address) {
    return address.substr(0, address.find('#'));
  };
  // A reload compares whole addresses, fragment included. The other case drops the fragment but
  // keeps the query, so "?v=1" and "?v=2" are different documents.
  if (reload) return target == current;
  return target.find('#') != std::string_view::npos && document(target) == document(current);
}

std::optional<std::string> asset_path_for_address(std::string_view address) {
  if (!is_app_address(address)) return std::nullopt;
  std::string_view path = address.substr(std::string_view(kPageOrigin).size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") return std::string("/index.html");
  // The query is already cut off, so a percent sign there is accepted.
  if (path.find('%') != std::string_view::npos) return std::nullopt;
  std::size_t start = 1;
  // The bound includes path.size() so that a trailing slash yields a last, empty segment: "/a/" is
  // refused, as is "/a//b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == ".." || segment.empty()) return std::nullopt;
    start = end + 1;
  }
  return std::string(path);
}

std::string content_type_for_path(std::string_view path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  };
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  auto found = types.find(ext);
  return found == types.end() ? "application/octet-stream" : found->second;
}

}  // namespace penlore
