// Identity files named in the user's SSH client configuration (~/.ssh/config).
//
// Only `Host` and `IdentityFile` lines are read; `Match` and `Include` are
// not followed. The file is read afresh on every call; nothing is cached, and
// the functions are safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore {

// Whether one `Host` pattern matches `host`. A pattern without '*' compares
// ignoring ASCII letter case; a pattern with '*' compares letter case exactly.
// '!' and '?' have no special meaning.
bool ssh_host_pattern_matches(std::string_view pattern, std::string_view host);

// The existing identity files the configuration names for `host` (entries
// before the first `Host` line and in every matching `Host` block), or every
// entry when no host is given; in file order, repetitions kept. A missing or
// unreadable configuration gives an empty list.
std::vector<std::filesystem::path> config_identity_files(const std::optional<std::string>& host);

}  // namespace penlore
