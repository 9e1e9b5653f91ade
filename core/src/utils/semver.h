// Semantic Versioning 2.0.0 texts ("1.0.112", "2.0.0-rc.1+build.5"): strict
// parsing and precedence. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace penlore {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated identifiers after "-"; empty for a release.
  std::vector<std::string> pre_release;
  // Dot-separated identifiers after "+"; never part of precedence.
  std::vector<std::string> build;
};

// The version, or "invalid version <text>: <reason>". No leading "v", no
// white space, no leading zeros in numeric parts, no empty identifier.
Result<SemanticVersion> parse_semver(std::string_view text);

// Negative, zero or positive as `a` has lower, equal or higher precedence
// than `b` (build metadata ignored; a pre-release ranks below its release).
int compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace penlore
