// Test support: what lies below a folder, listed with the core's one walker
// (links shown as links, never followed).
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace penlore::testing {

// Every regular file below `dir` (links left out), relative to it with '/'
// separators; empty when `dir` is missing.
std::set<std::string> files_below(const std::filesystem::path& dir);

}  // namespace penlore::testing
