// The forms of a remote URL that Penlore syncs with: git's own URL forms
// (scp-like user@host:path, ssh://, https://, http://, git://, file://) and
// absolute local paths. Remote helpers ("transport::address") and other
// schemes are refused before they are stored: git would run a helper
// program for them, or fail on every later sync with a text that does not
// say why.
//
// Pure functions; safe from any thread.
#pragma once

#include <string_view>

#include "utils/result.h"

namespace penlore {

enum class RemoteUrlProblem { none, form, transport };

// What is wrong with the trimmed `url` (the empty text, meaning no remote,
// is fine).
RemoteUrlProblem remote_url_problem(std::string_view url);

// Success, or the error that names the URL and the forms that are accepted.
Status check_remote_url(std::string_view url);

}  // namespace penlore
