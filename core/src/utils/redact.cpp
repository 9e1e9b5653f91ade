#include "utils/redact.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "utils/unicode.h"

namespace penlore {
namespace {

struct RedactionRule {
  const char* pattern;
  const char* replacement;
};

// Applied in this order; each rule sees the output of the ones before it.
// Character classes are spelled out in ASCII so that "white space" means the
// ASCII set whatever the engine's defaults. Every replacement is a fixed point
// of the rules, so masking a masked text changes nothing.
constexpr std::array<RedactionRule, 18> kRules = {{
    {R"(sk-[A-Za-z0-9]{20,})", "***API_KEY***"},
    {R"(ghp_[A-Za-z0-9]{36})", "***GITHUB_TOKEN***"},
    {R"(github_pat_[A-Za-z0-9_]{20,})", "***GITHUB_TOKEN***"},
    {R"(glpat-[A-Za-z0-9_\-]{20,})", "***GITLAB_TOKEN***"},
    {R"(https://[^/\t\n\v\f\r :@]+:[^@\t\n\v\f\r ]+@)", "https://***:***@"},
    {R"(https://[^/\t\n\v\f\r :@]+@)", "https://***@"},
    // The key keeps its own letter case; only the value is masked.
    {R"((?i)(access_token|token|password)=[^&\t\n\v\f\r ]+)", "\\1=***"},

    // Credentials in URLs of the other schemes git and servers print, in any
    // letter case. A user name alone is masked for HTTP (it is often the
    // token); for SSH it is the account, such as git@.
    {R"((?i)\b((?:https?|ssh|git\+ssh|ssh\+git|ftps?)://)[^/\t\n\v\f\r :@]+:[^@\t\n\v\f\r ]+@)",
     "\\1***:***@"},
    {R"((?i)\b(https?://)[^/\t\n\v\f\r :@]+@)", "\\1***@"},
    // GitHub OAuth, user-to-server, server-to-server and refresh tokens, and
    // classic tokens of other lengths.
    {R"(gh[pousr]_[A-Za-z0-9]{16,})", "***GITHUB_TOKEN***"},
    // Project, service-account, admin and Anthropic keys carry hyphens after
    // the prefix.
    {R"(\bsk-(?:proj|svcacct|admin|ant)-[A-Za-z0-9_\-]{20,})", "***API_KEY***"},
    {R"(\b(?:AKIA|ASIA)[0-9A-Z]{16}\b)", "***AWS_ACCESS_KEY***"},
    {R"re((?i)(aws_?secret_?(?:access_?)?key|secret_?access_?key)(["']?[ \t]*[:=][ \t]*["']?)[A-Za-z0-9/+]{40,})re",
     "\\1\\2***"},
    {R"(xox[abposr]-[A-Za-z0-9\-]{10,})", "***SLACK_TOKEN***"},
    // HTTP authorization headers, and bearer tokens printed without one (a
    // token holds a digit, a word of prose does not). A value that starts
    // with '*' is already masked.
    {R"((?i)(authorization:[ \t]*(?:bearer|basic|token|digest|negotiate)[ \t]+)[^\t\n\v\f\r *][^\t\n\v\f\r ]*)",
     "\\1***"},
    {R"(\b([Bb]earer[ \t]+)(?:[A-Za-z0-9\-._~+/]{7,}[0-9][A-Za-z0-9\-._~+/]*|[A-Za-z\-._~+/]*[0-9][A-Za-z0-9\-._~+/]{7,})=*)",
     "\\1***"},
    // JSON string values of secret keys.
    {R"re((?i)("[A-Za-z0-9_\-]*(?:token|password|passwd|secret|authorization|api_?key)"[ \t]*:[ \t]*")(?:[^"\\\n]|\\.)+")re",
     "\\1***\""},
    // `password: value`, quoted or not, in YAML, prompts and logs (a JSON
    // key's colon follows a quote and is left to the rule above). What stands
    // after a closing quote up to the next blank goes too, so that masking
    // the result again finds the same value.
    {R"re((?i)(password|passwd|passphrase)([ \t]*:[ \t]*)(?:"[^"\n]*"|'[^'\n]*'|[^\t\n\v\f\r "'])[^\t\n\v\f\r ]*)re",
     "\\1\\2***"},
}};

// Rounds of the whole list at most; in practice the second finds nothing.
constexpr int kMaxRounds = 8;

struct CompiledRules {
  std::array<std::unique_ptr<RE2>, kRules.size()> expressions;
  // Every pattern at once: one pass finds the few rules a text needs.
  std::unique_ptr<RE2::Set> any;
};

// Built once; RE2 objects are safe for concurrent matching.
const CompiledRules& compiled_rules() {
  static const CompiledRules compiled = [] {
    CompiledRules built;
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(64 << 20);
    built.any = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
    bool set_ok = true;
    for (size_t i = 0; i < kRules.size(); ++i) {
      built.expressions[i] = std::make_unique<RE2>(kRules[i].pattern, RE2::Quiet);
      if (built.any->Add(kRules[i].pattern, nullptr) < 0) set_ok = false;
    }
    if (!set_ok || !built.any->Compile()) built.any.reset();
    return built;
  }();
  return compiled;
}

// Which rules to run: those whose pattern occurs in the text. Every rule when
// the set could not be built or failed (its automaton ran out of memory).
std::array<bool, kRules.size()> rules_to_run(const CompiledRules& compiled,
                                             const std::string& text) {
  std::array<bool, kRules.size()> run{};
  std::vector<int> hits;
  RE2::Set::ErrorInfo error{};
  if (compiled.any) compiled.any->Match(text, &hits, &error);
  if (!compiled.any || error.kind != RE2::Set::kNoError) {
    run.fill(true);
    return run;
  }
  // A rule that does not occur in the text can occur after the rules before
  // it ran only where a mask meets the text beside it; the next round sees
  // that.
  for (int hit : hits) run[static_cast<size_t>(hit)] = true;
  return run;
}

// The highest group a replacement names ("\\2" is the second).
constexpr int kMaxGroups = 2;

// Writes `in` with every match of `re` replaced by `rewrite` into `out`,
// whose storage is reused from call to call; true when that changed the text
// (a mask replaced by itself is no change). Unlike RE2::GlobalReplace this
// builds no new string per call: on a large text with many matches, fresh
// memory was most of the cost.
bool replace_all(const std::string& in, std::string& out, const RE2& re, const char* rewrite) {
  const int groups = 1 + std::min(re.NumberOfCapturingGroups(), kMaxGroups);
  re2::StringPiece match[1 + kMaxGroups];
  out.clear();
  size_t pos = 0;
  size_t copied = 0;
  bool changed = false;
  while (pos <= in.size() && re.Match(in, pos, in.size(), RE2::UNANCHORED, match, groups)) {
    const size_t start = static_cast<size_t>(match[0].data() - in.data());
    const size_t end = start + match[0].size();
    out.append(in, copied, start - copied);
    const size_t written = out.size();
    re.Rewrite(&out, rewrite, match, groups);
    changed = changed || std::string_view(out).substr(written) !=
                             std::string_view(match[0].data(), match[0].size());
    copied = end;
    // No rule matches an empty text; were one to, the search moves on.
    pos = end > start ? end : end + 1;
  }
  if (!changed) return false;
  out.append(in, copied);
  return true;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  // The expressions match UTF-8 characters, and an ill-formed byte would end
  // a match early, leaving the rest of a password or token in the clear.
  std::string result = lossy_utf8(text);
  const auto& compiled = compiled_rules();
  // Matches can share a character (the quote that closes one JSON value may
  // open the next key), so a mask can uncover a match that the first round
  // could not take. Rounds go on until one changes nothing, which makes
  // masking a masked text give the same text; a text without secrets costs
  // one pass of the set, one with secrets usually two rounds.
  std::string spare;
  for (int round = 0; round < kMaxRounds; ++round) {
    const auto run = rules_to_run(compiled, result);
    bool changed = false;
    for (size_t i = 0; i < kRules.size(); ++i) {
      // A rule that cannot be built is skipped rather than failing the caller.
      if (!run[i] || !compiled.expressions[i]->ok()) continue;
      if (replace_all(result, spare, *compiled.expressions[i], kRules[i].replacement)) {
        result.swap(spare);
        changed = true;
      }
    }
    if (!changed) break;
  }
  return result;
}

}  // namespace penlore
