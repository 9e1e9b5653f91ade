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
constexpr std::array<RedactionRule, 32> kRules = {{
    // Private key blocks first, whole: PEM (RSA, EC, DSA, PKCS#8, encrypted),
    // OpenSSH and PGP. A block cut before its end line (a log that stops
    // early) is masked to the end of the text.
    {R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----(?s:.*?)(?:-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|\z))",
     "***PRIVATE_KEY***"},
    {R"(sk-[A-Za-z0-9]{20,})", "***API_KEY***"},
    // Classic tokens are 40 characters; a longer run is one token too, and
    // none of it may stay visible.
    {R"(ghp_[A-Za-z0-9]{36,})", "***GITHUB_TOKEN***"},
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

    // A user and password in a URL of any scheme (database, message broker,
    // cache and other service addresses); the user may be empty
    // ("redis://:pw@host"). A password cannot hold '/', '?' or '#' unencoded,
    // so "scheme://host:port/path@x" is no credential.
    {R"((?i)\b([a-z][a-z0-9+.\-]*://)[^/?#\t\n\v\f\r :@]*:[^/?#@\t\n\v\f\r ]+@)", "\\1***:***@"},
    {R"(\bAIza[0-9A-Za-z_\-]{35,})", "***GOOGLE_API_KEY***"},
    // The other AWS key id prefixes: users, roles, groups, certificates.
    {R"(\b(?:A3T[A-Z0-9]|ABIA|ACCA|AGPA|AIDA|AIPA|ANPA|ANVA|APKA|AROA)[A-Z0-9]{16}\b)",
     "***AWS_ACCESS_KEY***"},
    // Slack app-level and refresh tokens, and incoming webhooks (the path is
    // the secret).
    {R"(\bxapp-[0-9]+-[A-Za-z0-9\-]{10,})", "***SLACK_TOKEN***"},
    {R"(\bxoxe(?:\.xox[a-z])?-[0-9]+-[A-Za-z0-9\-]{10,})", "***SLACK_TOKEN***"},
    {R"(hooks\.slack\.com/(?:services|workflows|triggers)/[A-Za-z0-9_/\-]{16,})",
     "hooks.slack.com/***"},
    // Stripe secret, restricted and webhook keys (publishable keys are public).
    {R"(\b(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{10,})", "***STRIPE_KEY***"},
    {R"(\bwhsec_[A-Za-z0-9]{24,})", "***STRIPE_KEY***"},
    {R"(\bnpm_[A-Za-z0-9]{36,})", "***NPM_TOKEN***"},
    // GitLab's other token kinds (deploy, runner, trigger, feed, OAuth ...)
    // and runner registration tokens.
    {R"(\bgl(?:dt|rt|ptt|ft|imt|cbt|oas|soat|agent|ffct|sa)-[A-Za-z0-9_\-]{20,})",
     "***GITLAB_TOKEN***"},
    {R"(\bGR1348941[A-Za-z0-9_\-]{20,})", "***GITLAB_TOKEN***"},
    // AI providers: OpenRouter ("sk-or-v1-"), Hugging Face, Groq, xAI,
    // Replicate, Perplexity.
    {R"(\b(?:sk-or-v[0-9]+-[A-Za-z0-9]{32,}|hf_[A-Za-z0-9]{30,}|gsk_[A-Za-z0-9]{40,}|xai-[A-Za-z0-9]{40,}|r8_[A-Za-z0-9]{30,}|pplx-[A-Za-z0-9]{40,}))",
     "***API_KEY***"},
    // JSON Web Tokens: a header and a payload that are both JSON objects in
    // base64url ("eyJ" is '{"'), then the signature (empty for "none").
    {R"(\beyJ[A-Za-z0-9_\-]{5,}\.eyJ[A-Za-z0-9_\-]{5,}\.[A-Za-z0-9_\-]*)", "***JWT***"},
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

// One pass over the text: could any rule match it?
bool any_rule_matches(const CompiledRules& compiled, std::string_view text) {
  if (!compiled.any) return true;
  std::vector<int> hits;
  RE2::Set::ErrorInfo error{};
  const bool matched = compiled.any->Match(text, &hits, &error);
  return matched || error.kind != RE2::Set::kNoError;
}

}  // namespace

bool contains_secret(std::string_view text) {
  const std::string utf8 = lossy_utf8(text);
  // Most texts hold none of the forms; only those that might are masked and
  // compared (a mask such as "***API_KEY***" matches no rule, so a masked
  // text is no secret).
  if (!any_rule_matches(compiled_rules(), utf8)) return false;
  return redact_secrets(utf8) != utf8;
}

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
