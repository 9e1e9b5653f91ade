// Serving the embedded front end: which file a page address names and the
// type it is served with. The pages live under one origin of the shell's own
// scheme, "penlore://localhost/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penlore {

inline constexpr const char* kPageScheme = "penlore";
inline constexpr const char* kPageOrigin = "penlore://localhost";

// The absolute address of a window's start page ("index.html?v=1" ->
// "penlore://localhost/index.html?v=1"); addresses with a scheme stay as they are.
std::string page_address(const std::string& start_url);

// The asset path ("/index.html") an address of the page origin names; query
// and fragment dropped, "/" is "/index.html". Nothing for another origin or
// a path with "." or ".." segments or percent escapes (lookups are exact).
std::optional<std::string> asset_path_for_address(std::string_view address);

// True for addresses of the page origin (the application's own pages).
bool is_app_address(std::string_view address);

// Whether a window showing `current` may go to `target`. Until its first page
// has committed, a window may load either page of the application; afterwards
// only a reload or a fragment of the same document passes, so that nothing in
// a page (a link in a document) replaces the window's page.
bool may_navigate_window(std::string_view current, std::string_view target, bool page_committed,
                         bool reload);

// The MIME type of a served file by its extension.
std::string content_type_for_path(std::string_view path);

}  // namespace penlore
