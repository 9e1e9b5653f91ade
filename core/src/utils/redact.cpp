#include "utils/redact.h"

#include <re2/re2.h>

#include <array>
#include <memory>

#include "utils/unicode.h"

namespace penlore {
namespace {

struct RedactionRule {
  const char* pattern;
  const char* replacement;
};

// Applied in this order; each rule sees the output of the ones before it.
// Character classes are spelled out in ASCII so that "white space" means the
// ASCII set whatever the engine's defaults.
constexpr std::array<RedactionRule, 7> kRules = {{
    {R"(sk-[A-Za-z0-9]{20,})", "***API_KEY***"},
    {R"(ghp_[A-Za-z0-9]{36})", "***GITHUB_TOKEN***"},
    {R"(github_pat_[A-Za-z0-9_]{20,})", "***GITHUB_TOKEN***"},
    {R"(glpat-[A-Za-z0-9_\-]{20,})", "***GITLAB_TOKEN***"},
    {R"(https://[^/\t\n\v\f\r :@]+:[^@\t\n\v\f\r ]+@)", "https://***:***@"},
    {R"(https://[^/\t\n\v\f\r :@]+@)", "https://***@"},
    // The key keeps its own letter case; only the value is masked.
    {R"((?i)(access_token|token|password)=[^&\t\n\v\f\r ]+)", "\\1=***"},
}};

// Built once; RE2 objects are safe for concurrent matching.
const std::array<std::unique_ptr<RE2>, kRules.size()>& compiled_rules() {
  static const auto rules = [] {
    std::array<std::unique_ptr<RE2>, kRules.size()> built;
    for (size_t i = 0; i < kRules.size(); ++i) {
      built[i] = std::make_unique<RE2>(kRules[i].pattern, RE2::Quiet);
    }
    return built;
  }();
  return rules;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  // The expressions match UTF-8 characters, and an ill-formed byte would end
  // a match early, leaving the rest of a password or token in the clear.
  std::string result = lossy_utf8(text);
  const auto& rules = compiled_rules();
  for (size_t i = 0; i < kRules.size(); ++i) {
    // A rule that cannot be built is skipped rather than failing the caller.
    if (!rules[i]->ok()) continue;
    RE2::GlobalReplace(&result, *rules[i], kRules[i].replacement);
  }
  return result;
}

}  // namespace penlore
