#include "utils/semver.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace penlore {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Numeric identifiers without leading zeros order by length, then by digits,
// which needs no conversion and cannot overflow.
int compare_numeric(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = is_digits(a), b_num = is_digits(b);
  if (a_num && b_num) return compare_numeric(a, b);
  if (a_num != b_num) return a_num ? -1 : 1;
  return a.compare(b);
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

Result<SemanticVersion> parse_semver(std::string_view text) {
  auto fail = [&](std::string_view reason) -> Error {
    return make_error(fmt::format("invalid version {}: {}", text, reason));
  };
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  bool has_build = false, has_pre = false;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  auto core = split_dots(rest);
  if (core.size() != 3) return fail("expected major.minor.patch");
  SemanticVersion version;
  std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    std::string_view part = core[i];
    if (!is_digits(part)) return fail("a version number is not a whole number");
    if (has_leading_zero(part)) return fail("a version number has a leading zero");
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *numbers[i]);
    if (ec != std::errc() || end != part.data() + part.size()) return fail("a version number is too large");
  }
  if (has_pre) {
    for (std::string_view id : split_dots(pre_text)) {
      if (!is_identifier(id)) return fail("invalid pre-release identifier");
      if (is_digits(id) && has_leading_zero(id)) return fail("a pre-release number has a leading zero");
      version.pre_release.emplace_back(id);
    }
  }
  if (has_build) {
    for (std::string_view id : split_dots(build_text)) {
      if (!is_identifier(id)) return fail("invalid build identifier");
      version.build.emplace_back(id);
    }
  }
  return version;
}

int compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() == b.pre_release.empty()) return 0;
    return a.pre_release.empty() ? 1 : -1;
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return sign(c);
  }
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

}  // namespace penlore
