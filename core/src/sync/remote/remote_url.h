// The forms of a remote URL that Penlore syncs with: git's own URL forms
// (scp-like user@host:path, ssh://, https://, http://, git://, file://) and
// absolute local paths. Remote helpers ("transport::address") and other
// schemes are refused before they are stored: git would run a helper
// program for them, or fail on every later sync with a text that does not
// say why.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "utils/result.h"

namespace penlore {

enum class RemoteUrlProblem { none, form, transport };

// The longest remote URL taken: far beyond any host's, short of what would
// fill the configuration, the logs and every git command line.
inline constexpr std::size_t kMaxRemoteUrlBytes = 4096;

// What is wrong with the trimmed `url` (the empty text, meaning no remote,
// is fine).
RemoteUrlProblem remote_url_problem(std::string_view url);

// Success, or the error that names the URL (its secrets masked) and the
// forms that are accepted; a URL longer than kMaxRemoteUrlBytes is refused
// by its length alone.
Status check_remote_url(std::string_view url);

}  // namespace penlore
