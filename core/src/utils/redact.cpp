#include "utils/redact.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "utils/unicode.h"

namespace penlore {
namespace {

// What a match must show to be masked, and to be a secret.
enum class Check {
  shape,         // the shape is enough
  legacy_pair,   // always masked (git messages always were); a secret when `value` passes
  value,         // masked unless a placeholder; a secret when 8 characters or more
  colon_value,   // `value`, unless a plain word that prose goes on after (the last group)
  url_password,  // masked and a secret unless a placeholder
  url_user,      // masked; a secret when the user name is random (a token)
  name_value,    // `colon_value`, when the name (group `name_group`) says secret
  prose,         // random by the entropy rule, introduced by prose
  bare,          // random by the stricter rule, right after the word
};

struct Rule {
  const char* family;
  const char* pattern;
  const char* mask;
  // Capture groups whose text is replaced by `mask` (bit n for group n);
  // 0: the whole match.
  unsigned groups;
  Check check;
  int name_group = 0;
};

constexpr const char* kKey = "***PRIVATE_KEY***";
constexpr const char* kSecret = "***SECRET***";
constexpr const char* kValue = "***";
constexpr unsigned G1 = 1u << 1;
constexpr unsigned G2 = 1u << 2;
constexpr unsigned G3 = 1u << 3;
constexpr unsigned G4 = 1u << 4;

// Applied in this order; each rule sees the output of the ones before it.
// Character classes are spelled out in ASCII so that "white space" means the
// ASCII set whatever the engine's defaults.
const Rule kRules[] = {
    // 1. Private keys, whole blocks first.
    {"private key",
     R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----(?s:.*?)(?:-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|\z))",
     kKey, 0, Check::shape},
    {"private key",
     R"(---- BEGIN SSH2 [A-Z0-9 ]*PRIVATE KEY ----(?s:.*?)(?:---- END SSH2 [A-Z0-9 ]*PRIVATE KEY ----|\z))",
     kKey, 0, Check::shape},
    {"private key",
     R"(PuTTY-User-Key-File-[0-9]+:(?s:.*?)Private-Lines:[ \t]*[0-9]+(?s:.*?)(?:Private-MAC:[ \t]*[0-9A-Fa-f]*|\z))",
     kKey, 0, Check::shape},
    {"private key", R"(AGE-SECRET-KEY-1[0-9A-Z]{50,})", kKey, 0, Check::shape},

    // The seven forms git's messages have always had masked, with their
    // fixed texts.
    {"token", R"(sk-[A-Za-z0-9]{20,})", "***API_KEY***", 0, Check::shape},
    // Classic tokens are 40 characters; a longer run is one token too, and
    // none of it may stay visible.
    {"token", R"(ghp_[A-Za-z0-9]{36,})", "***GITHUB_TOKEN***", 0, Check::shape},
    {"token", R"(github_pat_[A-Za-z0-9_]{20,})", "***GITHUB_TOKEN***", 0, Check::shape},
    {"token", R"(glpat-[A-Za-z0-9_\-]{20,})", "***GITLAB_TOKEN***", 0, Check::shape},
    {"connection string", R"(https://([^/\t\n\v\f\r :@]+):([^@\t\n\v\f\r ]+)@)", kValue, G1 | G2,
     Check::url_password},
    {"connection string", R"(https://([^/\t\n\v\f\r :@]+)@)", kValue, G1, Check::url_user},
    // The key keeps its own letter case; only the value is masked.
    {"password", R"((?i)(?:access_token|token|password)=([^&\t\n\v\f\r ]+))", kValue, G1,
     Check::legacy_pair},

    // Key material in configuration files.
    {"private key", R"((?i)\b(?:Private|Preshared)Key[ \t]*=[ \t]*([A-Za-z0-9+/]{42,43}=))", kValue,
     G1, Check::shape},
    {"private key", R"(\bclient-key-data:[ \t]*["']?([A-Za-z0-9+/=]{16,}))", kValue, G1, Check::shape},
    // A key's base64 body without its armour: PKCS#1 and PKCS#8 (a DER
    // sequence whose first member is the version 0), SEC1 EC keys, Ed25519
    // in PKCS#8, and the OpenSSH container's magic.
    {"private key",
     R"((?:\bMII[A-Za-z0-9+/]{3}IBA[AD]|\bMHcCAQEE|\bMC4CAQAwBQYDK2Vw|\bb3BlbnNzaC1rZXktdjE)[A-Za-z0-9+/=\r\n]{40,})",
     kKey, 0, Check::shape},

    // 3. Credentials in URLs of the other schemes git and servers print, in
    // any letter case. A user name alone is masked for HTTP (it is often the
    // token); for SSH it is the account, such as git@.
    {"connection string",
     R"((?i)\b(?:https?|ssh|git\+ssh|ssh\+git|ftps?)://([^/\t\n\v\f\r :@]+):([^@\t\n\v\f\r ]+)@)",
     kValue, G1 | G2, Check::url_password},
    {"connection string", R"((?i)\bhttps?://([^/\t\n\v\f\r :@]+)@)", kValue, G1, Check::url_user},

    // 2. Provider tokens.
    // GitHub OAuth, user-to-server, server-to-server and refresh tokens, and
    // classic tokens of other lengths.
    {"token", R"(gh[pousr]_[A-Za-z0-9]{16,})", "***GITHUB_TOKEN***", 0, Check::shape},
    // Project, service-account, admin and Anthropic keys carry hyphens after
    // the prefix.
    {"token", R"(\bsk-(?:proj|svcacct|admin|ant)-[A-Za-z0-9_\-]{20,})", "***API_KEY***", 0,
     Check::shape},
    {"token", R"(\b(?:AKIA|ASIA)[0-9A-Z]{16}\b)", "***AWS_ACCESS_KEY***", 0, Check::shape},
    {"token",
     R"re((?i)(?:aws_?secret_?(?:access_?)?key|secret_?access_?key)["']?[ \t]*[:=][ \t]*["']?([A-Za-z0-9/+]{40,}))re",
     kValue, G1, Check::shape},
    {"token", R"(xox[abposr]-[A-Za-z0-9\-]{10,})", "***SLACK_TOKEN***", 0, Check::shape},
    // HTTP authorization headers, and bearer tokens printed without one (a
    // token holds a digit, a word of prose does not). A value that starts
    // with '*' is already masked.
    {"token",
     R"((?i)authorization:[ \t]*(?:bearer|basic|token|digest|negotiate)[ \t]+([^\t\n\v\f\r *][^\t\n\v\f\r ]*))",
     kValue, G1, Check::value},
    {"token",
     R"(\b[Bb]earer[ \t]+((?:[A-Za-z0-9\-._~+/]{7,}[0-9][A-Za-z0-9\-._~+/]*|[A-Za-z\-._~+/]*[0-9][A-Za-z0-9\-._~+/]{7,})=*))",
     kValue, G1, Check::value},
    // JSON string values of secret keys.
    {"password",
     R"re((?i)"[A-Za-z0-9_\-]*(?:token|password|passwd|secret|authorization|api_?key)"[ \t]*:[ \t]*"((?:[^"\\\n]|\\.)+)")re",
     kValue, G1, Check::legacy_pair},
    // `password: value`, quoted or not, in YAML, prompts and logs (a JSON
    // key's colon follows a quote and is left to the rule above). What stands
    // after a closing quote up to the next blank goes too, so that masking
    // the result again finds the same value.
    {"password",
     R"re((?i)(?:password|passwd|passphrase)[ \t]*:[ \t]*((?:"[^"\n]*"|'[^'\n]*'|[^\t\n\v\f\r "'])[^\t\n\v\f\r ]*)(?:[ \t]+([A-Za-z]+)\b)?)re",
     kValue, G1, Check::colon_value},
    // A user and password in a URL of any scheme (database, message broker,
    // cache and other service addresses); the user may be empty
    // ("redis://:pw@host"). A password cannot hold '/', '?' or '#' unencoded,
    // so "scheme://host:port/path@x" is no credential.
    {"connection string", R"((?i)\b[a-z][a-z0-9+.\-]*://([^/?#\t\n\v\f\r :@]*):([^/?#@\t\n\v\f\r ]+)@)",
     kValue, G1 | G2, Check::url_password},
    {"token", R"(\bAIza[0-9A-Za-z_\-]{35,})", "***GOOGLE_API_KEY***", 0, Check::shape},
    // The other AWS key id prefixes: users, roles, groups, certificates.
    {"token", R"(\b(?:A3T[A-Z0-9]|ABIA|ACCA|AGPA|AIDA|AIPA|ANPA|ANVA|APKA|AROA)[A-Z0-9]{16}\b)",
     "***AWS_ACCESS_KEY***", 0, Check::shape},
    // AWS session tokens (STS), by the start every one of them shares.
    {"token", R"(\b(?:FwoGZXIvYXdzE|IQoJb3JpZ2luX2Vj)[A-Za-z0-9+/=]{60,})", kSecret, 0, Check::shape},
    // Slack app-level and refresh tokens, and incoming webhooks (the path is
    // the secret); Discord and Teams webhooks alike.
    {"token", R"(\bxapp-[0-9]+-[A-Za-z0-9\-]{10,})", "***SLACK_TOKEN***", 0, Check::shape},
    {"token", R"(\bxoxe(?:\.xox[a-z])?-[0-9]+-[A-Za-z0-9\-]{10,})", "***SLACK_TOKEN***", 0,
     Check::shape},
    {"token", R"(hooks\.slack\.com/((?:services|workflows|triggers)/[A-Za-z0-9_/\-]{16,}))", kValue, G1,
     Check::shape},
    {"token", R"((?i)discord(?:app)?\.com/api/webhooks/([0-9]{5,}/[A-Za-z0-9_\-]{30,}))", kValue, G1,
     Check::shape},
    {"token", R"((?i)\.webhook\.office\.com/(webhookb2/[^\t\n\v\f\r "'<>]+))", kValue, G1, Check::shape},
    {"token", R"((?i)\boutlook\.office(?:365)?\.com/(webhook/[^\t\n\v\f\r "'<>]+))", kValue, G1,
     Check::shape},
    // Stripe secret, restricted and webhook keys (publishable keys are public).
    {"token", R"(\b(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{10,})", "***STRIPE_KEY***", 0, Check::shape},
    {"token", R"(\bwhsec_[A-Za-z0-9]{24,})", "***STRIPE_KEY***", 0, Check::shape},
    {"token", R"(\bnpm_[A-Za-z0-9]{36,})", "***NPM_TOKEN***", 0, Check::shape},
    // GitLab's other token kinds (deploy, runner, trigger, feed, OAuth ...)
    // and runner registration tokens.
    {"token", R"(\bgl(?:dt|rt|ptt|ft|imt|cbt|oas|soat|agent|ffct|sa)-[A-Za-z0-9_\-]{20,})",
     "***GITLAB_TOKEN***", 0, Check::shape},
    {"token", R"(\bGR1348941[A-Za-z0-9_\-]{20,})", "***GITLAB_TOKEN***", 0, Check::shape},
    // AI providers: OpenRouter ("sk-or-v1-"), Hugging Face, Groq, xAI,
    // Replicate, Perplexity.
    {"token",
     R"(\b(?:sk-or-v[0-9]+-[A-Za-z0-9]{32,}|hf_[A-Za-z0-9]{30,}|gsk_[A-Za-z0-9]{40,}|xai-[A-Za-z0-9]{40,}|r8_[A-Za-z0-9]{30,}|pplx-[A-Za-z0-9]{40,}))",
     "***API_KEY***", 0, Check::shape},
    // JSON Web Tokens: a header and a payload that are both JSON objects in
    // base64url ("eyJ" is '{"'), then the signature (empty for "none").
    {"token", R"(\beyJ[A-Za-z0-9_\-]{5,}\.eyJ[A-Za-z0-9_\-]{5,}\.[A-Za-z0-9_\-]*)", "***JWT***", 0,
     Check::shape},
    // Google OAuth client secrets, access and refresh tokens.
    {"token", R"(\bGOCSPX-[A-Za-z0-9_\-]{20,})", kSecret, 0, Check::shape},
    {"token", R"(\bya29\.[A-Za-z0-9_\-]{20,})", kSecret, 0, Check::shape},
    {"token", R"((?:^|[^A-Za-z0-9/])(1//0[A-Za-z0-9_\-]{30,}))", kSecret, G1, Check::shape},
    // Azure: storage account and service bus keys in connection strings,
    // SAS signatures in URLs, client secrets ("…8Q~…").
    {"connection string",
     R"((?i)\b(?:AccountKey|SharedAccessKey|SharedAccessSignature|SharedSecret)[ \t]*=[ \t]*([^;\t\n\v\f\r "']+))",
     kValue, G1, Check::value},
    {"connection string", R"([?&]sig=([A-Za-z0-9%+/=_\-]{16,}))", kValue, G1, Check::shape},
    {"token", R"((?:^|[^A-Za-z0-9_~.\-])([A-Za-z0-9_~.\-]{3}[0-9]Q~[A-Za-z0-9_~.\-]{31,34})(?:$|[^A-Za-z0-9_~.\-]))",
     kSecret, G1, Check::shape},
    // Alibaba Cloud key ids, with the secret that follows on the same line.
    {"token", R"(\bLTAI[A-Za-z0-9]{12,24}\b(?:[ \t,;:=|/]+[A-Za-z0-9]{30}\b)?)", kSecret, 0,
     Check::shape},
    // DigitalOcean, Vault, Discord bots, Telegram bots, SendGrid, Atlassian
    // and Bitbucket, PyPI, Docker Hub.
    {"token", R"(\bdo[por]_v1_[a-f0-9]{64}\b)", kSecret, 0, Check::shape},
    {"token", R"(\bhv[sbr]\.[A-Za-z0-9_\-]{24,})", kSecret, 0, Check::shape},
    {"token", R"(\b[MNO][A-Za-z0-9_\-]{23,27}\.[A-Za-z0-9_\-]{6}\.[A-Za-z0-9_\-]{27,40}\b)", kSecret,
     0, Check::shape},
    {"token", R"(\b[0-9]{8,10}:AA[A-Za-z0-9_\-]{33}\b)", kSecret, 0, Check::shape},
    {"token", R"(\bSG\.[A-Za-z0-9_\-]{16,32}\.[A-Za-z0-9_\-]{30,50})", kSecret, 0, Check::shape},
    {"token", R"(\b(?:ATBB[A-Za-z0-9_=.\-]{24,}|ATATT3[A-Za-z0-9_=.\-]{60,}))", kSecret, 0,
     Check::shape},
    {"token", R"(\bpypi-AgE[A-Za-z0-9_\-]{50,})", kSecret, 0, Check::shape},
    {"token", R"(\bdckr_pat_[A-Za-z0-9_\-]{20,})", kSecret, 0, Check::shape},
    // More services with prefixed keys: Shopify, Linear, Notion, Postman,
    // Doppler, Sentry, Grafana, New Relic, Databricks, Supabase, Figma,
    // Terraform Cloud, Mailgun, Mailchimp.
    {"token",
     R"(\b(?:shp(?:at|ca|pa|ss)_[a-fA-F0-9]{32}|lin_api_[A-Za-z0-9]{40}|ntn_[A-Za-z0-9]{40,}|secret_[A-Za-z0-9]{43}\b|PMAK-[a-f0-9]{24}-[a-f0-9]{34}|dp\.pt\.[A-Za-z0-9]{40,}|sntrys_[A-Za-z0-9_=+/]{50,}|glsa_[A-Za-z0-9]{32}_[a-f0-9]{8}|NRAK-[A-Z0-9]{27}|dapi[a-f0-9]{32}|sbp_[a-f0-9]{40}|figd_[A-Za-z0-9_\-]{40,}|[A-Za-z0-9]{14}\.atlasv1\.[A-Za-z0-9_\-]{60,}|key-[0-9a-f]{32}\b|[0-9a-f]{32}-us[0-9]{1,2}\b))",
     kSecret, 0, Check::shape},

    // 4. Credential files: .netrc (one line or several), .pgpass, Docker's
    // "auths".
    {"credential file",
     R"((?i)\b(?:machine[ \t\r\n]+[^\t\n\v\f\r ]+|default)(?:[ \t\r\n]+(?:login|account|port)[ \t\r\n]+[^\t\n\v\f\r ]+)*[ \t\r\n]+password[ \t\r\n]+([^\t\n\v\f\r ]+))",
     kValue, G1, Check::url_password},
    {"credential file",
     R"((?m)^(?:\*|[A-Za-z0-9.\-_\[\]]*[A-Za-z.\[][A-Za-z0-9.\-_\[\]]*):(?:[0-9]{1,5}|\*):[^:\t\n\v\f\r ]+:[^:\t\n\v\f\r ]+:([^\t\n\v\f\r ]+)[ \t\r]*$)",
     kValue, G1, Check::url_password},
    {"credential file", R"re("auth"[ \t]*:[ \t]*"([A-Za-z0-9+/=]{8,})")re", kValue, G1, Check::shape},
    // Passwords given on a command line.
    {"password", R"(\b(?:mysql|mysqldump|mysqladmin|mariadb)\b[^\n]*?[ \t]-p([^\t\n\v\f\r \-][^\t\n\v\f\r ]*))",
     kValue, G1, Check::url_password},
    {"password", R"(\b(?:curl|wget)\b[^\n]*?[ \t](?:-u|--user)[ \t]*[^\t\n\v\f\r :]+:([^\t\n\v\f\r ]+))",
     kValue, G1, Check::url_password},

    // 5. Name and value pairs whose name says secret.
    {"password",
     R"re((?:^|[^A-Za-z0-9_.\-])["']?([A-Za-z0-9_.\-]*(?i:pass|pwd|secret|token|key|credential|auth)[A-Za-z0-9_.\-]*)["']?[ \t]*(?::=|=|:)[ \t]*(?:"([^"\n]*)"|'([^'\n]*)'|([^\t\n\v\f\r "'`;&]+))(?:[ \t]+([A-Za-z]+)\b)?)re",
     kValue, G2 | G3 | G4, Check::name_value, 1},

    // 6. A random value that prose introduces as a secret.
    {"secret in prose",
     R"((?i)\b(?:password|passwd|passphrase|passcode|token|secret|api[ _\-]?key|access[ _\-]?key|private[ _\-]?key|credentials?)\b(?:[ \t]+[A-Za-z][A-Za-z0-9]*){0,5}?(?:[ \t]+(?:is|was|are)[ \t]+|[ \t]*[:=][ \t]*|[ \t]+-[ \t]+)["'`]?([^\t\n\v\f\r "'`<>]{8,256}))",
     kValue, G1, Check::prose},
    {"secret in prose",
     R"((?i)\b(?:password|passwd|passphrase|token|secret|api[ _\-]?key|access[ _\-]?key)[ \t]+["'`]?([^\t\n\v\f\r "'`<>]{16,256}))",
     kValue, G1, Check::bare},
};
constexpr size_t kRuleCount = std::size(kRules);

// Rounds of the whole list at most; in practice the second finds nothing.
constexpr int kMaxRounds = 8;

struct CompiledRules {
  std::array<std::unique_ptr<RE2>, kRuleCount> expressions;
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
    for (size_t i = 0; i < kRuleCount; ++i) {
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
std::array<bool, kRuleCount> rules_to_run(const CompiledRules& compiled, std::string_view text) {
  std::array<bool, kRuleCount> run{};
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

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

// The value without surrounding quotes and trailing punctuation.
std::string_view bare_value(std::string_view value) {
  while (!value.empty() && std::string_view("\"'`").find(value.front()) != std::string_view::npos) {
    value.remove_prefix(1);
  }
  while (!value.empty() && std::string_view("\"'`.,;:!?)]}").find(value.back()) != std::string_view::npos) {
    value.remove_suffix(1);
  }
  return value;
}

bool is_placeholder(std::string_view raw) {
  const std::string_view value = bare_value(raw);
  if (value.empty()) return true;
  const char first = value.front();
  if (first == '<' || first == '$' || first == '%' || first == '*' ||
      value.starts_with("{{") || value.starts_with("[[")) {
    return true;
  }
  if (value.size() >= 3 && std::all_of(value.begin(), value.end(), [&](char c) { return c == first; })) {
    return true;
  }
  const std::string lower = lower_text(value);
  for (std::string_view marker : {"xxx", "***", "changeme", "change_me", "change-me", "example",
                                  "placeholder", "redacted", "process.env", "os.environ",
                                  "getenv(", "env("}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  if (lower.starts_with("your") || lower.starts_with("my_") || lower.starts_with("my-")) return true;
  for (std::string_view word : {"null", "none", "nil", "true", "false", "undefined", "required",
                                "optional", "string", "empty", "dummy", "todo", "n/a"}) {
    if (lower == word) return true;
  }
  return false;
}

// The name's words: split at '_', '-', '.' and where a lower-case letter or
// digit meets an upper-case one, in lower case.
std::vector<std::string> name_words(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  char previous = 0;
  for (char c : name) {
    if (c == '_' || c == '-' || c == '.') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      const bool upper = c >= 'A' && c <= 'Z';
      const bool after_lower = (previous >= 'a' && previous <= 'z') || (previous >= '0' && previous <= '9');
      if (upper && after_lower && !word.empty()) {
        words.push_back(std::move(word));
        word.clear();
      }
      word += lower_ascii(c);
    }
    previous = c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Whether a name says its value is a secret: one of its words says so, and
// only words that name the value's form follow it.
bool name_says_secret(std::string_view name) {
  static constexpr std::string_view kSecretWords[] = {
      "password", "passwd", "pass",   "pwd",     "passphrase", "passcode", "secret",     "token",
      "apikey",   "privatekey", "accesskey", "secretkey", "credential", "credentials", "auth"};
  static constexpr std::string_view kKeyOwners[] = {"api",     "private", "access",  "secret",
                                                    "account", "master",  "signing", "encryption"};
  static constexpr std::string_view kFormWords[] = {"key",    "value", "data", "b64", "base64",
                                                    "hex",    "plain", "raw",  "str", "string",
                                                    "base",   "text"};
  const std::vector<std::string> words = name_words(name);
  auto in = [](const auto& list, std::string_view word) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
  };
  for (size_t i = 0; i < words.size(); ++i) {
    bool says = in(kSecretWords, words[i]);
    // "auth" alone (npm's `_auth`), not "auth_mode".
    if (words[i] == "auth" && i + 1 != words.size()) says = false;
    if (!says && words[i] == "key" && i > 0 && in(kKeyOwners, words[i - 1])) says = true;
    if (!says) continue;
    bool only_form_words = true;
    for (size_t j = i + 1; j < words.size() && only_form_words; ++j) {
      const bool digits = std::all_of(words[j].begin(), words[j].end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
      only_form_words = digits || in(kFormWords, words[j]) || in(kSecretWords, words[j]);
    }
    if (only_form_words) return true;
  }
  return false;
}

bool is_url_or_path(std::string_view value) {
  return value.find("://") != std::string_view::npos || value.starts_with('/') ||
         value.starts_with("~/") || value.starts_with("./") || value.starts_with("../");
}

// Whether a value is a plain lower-case word that more words follow: an
// instruction ("Password: choose at least 12 characters"), not a value.
bool prose_goes_on(std::string_view value, std::string_view next_word) {
  return !value.empty() && !next_word.empty() &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// What a match of a rule means: masked, and a secret.
struct Verdict {
  bool mask = false;
  bool secret = false;
};

Verdict judge(const Rule& rule, const re2::StringPiece* groups, int count) {
  auto group = [&](int n) {
    return n < count && groups[n].data() ? std::string_view(groups[n].data(), groups[n].size())
                                         : std::string_view();
  };
  // The value: the first masked group that took part in the match.
  std::string_view value = group(0);
  for (int n = 1; n < count; ++n) {
    if ((rule.groups & (1u << n)) && groups[n].data()) {
      value = group(n);
      break;
    }
  }
  switch (rule.check) {
    case Check::shape:
      return {true, true};
    case Check::legacy_pair:
      return {true, !is_placeholder(value) && bare_value(value).size() >= 8};
    case Check::value:
      if (is_placeholder(value)) return {};
      return {true, bare_value(value).size() >= 8};
    case Check::colon_value:
      if (prose_goes_on(value, group(count - 1)) || is_placeholder(value)) return {};
      return {true, bare_value(value).size() >= 8};
    case Check::url_password: {
      // The password is the last masked group.
      std::string_view password = value;
      for (int n = count - 1; n >= 1; --n) {
        if ((rule.groups & (1u << n)) && groups[n].data()) {
          password = group(n);
          break;
        }
      }
      if (is_placeholder(password)) return {};
      return {true, true};
    }
    case Check::url_user:
      return {true, looks_random(value, false)};
    case Check::name_value:
      if (!name_says_secret(group(rule.name_group)) || prose_goes_on(value, group(count - 1)) ||
          is_placeholder(value)) {
        return {};
      }
      return {true, bare_value(value).size() >= 8};
    case Check::prose:
      if (!looks_random(value, true)) return {};
      return {true, true};
    case Check::bare:
      if (!looks_random(value, false)) return {};
      return {true, true};
  }
  return {};
}

// The highest capture group any rule uses.
constexpr int kMaxGroups = 5;

// One match of `re` at or after `pos`, judged.
struct Found {
  std::array<re2::StringPiece, 1 + kMaxGroups> groups;
  int count = 0;
  Verdict verdict;
};

// The spans a match replaces, in order: the masked groups that took part,
// or the whole match.
std::vector<re2::StringPiece> masked_spans(const Rule& rule, const Found& found) {
  std::vector<re2::StringPiece> spans;
  for (int n = 1; n < found.count; ++n) {
    if ((rule.groups & (1u << n)) && found.groups[n].data()) spans.push_back(found.groups[n]);
  }
  if (rule.groups == 0) spans.push_back(found.groups[0]);
  return spans;
}

// Whether every span already reads as the mask: nothing left to hide.
bool already_masked(const Rule& rule, const std::vector<re2::StringPiece>& spans) {
  return std::all_of(spans.begin(), spans.end(), [&](const re2::StringPiece& span) {
    return std::string_view(span.data(), span.size()) == rule.mask;
  });
}

// Calls `on_match` with every match of rule `i` in `text`, from left to
// right, until it returns false. A match that is no secret and not masked
// lets the search go on from its next character, so that a placeholder does
// not hide a secret that starts inside it.
template <typename OnMatch>
void each_match(const CompiledRules& compiled, size_t i, std::string_view text, OnMatch on_match) {
  const Rule& rule = kRules[i];
  const RE2& re = *compiled.expressions[i];
  if (!re.ok()) return;
  Found found;
  found.count = 1 + std::min(re.NumberOfCapturingGroups(), kMaxGroups);
  size_t pos = 0;
  while (pos <= text.size() &&
         re.Match(text, pos, text.size(), RE2::UNANCHORED, found.groups.data(), found.count)) {
    const size_t start = static_cast<size_t>(found.groups[0].data() - text.data());
    const size_t end = start + found.groups[0].size();
    found.verdict = judge(rule, found.groups.data(), found.count);
    if (found.verdict.mask && already_masked(rule, masked_spans(rule, found))) found.verdict = {};
    if (!on_match(found)) return;
    pos = found.verdict.mask && end > start ? end : start + 1;
  }
}

// Writes `in` with the masked spans of every match of rule `i` replaced by
// the rule's mask into `out`, whose storage is reused from call to call;
// true when that changed the text.
bool mask_rule(const CompiledRules& compiled, size_t i, const std::string& in, std::string& out) {
  const Rule& rule = kRules[i];
  out.clear();
  size_t copied = 0;
  bool changed = false;
  each_match(compiled, i, in, [&](const Found& found) {
    if (!found.verdict.mask) return true;
    for (const re2::StringPiece& span : masked_spans(rule, found)) {
      const size_t start = static_cast<size_t>(span.data() - in.data());
      if (start < copied) continue;
      out.append(in, copied, start - copied);
      out += rule.mask;
      copied = start + span.size();
      changed = true;
    }
    return true;
  });
  if (!changed) return false;
  out.append(in, copied);
  return true;
}

// The family of the first rule that finds a secret in `text`.
std::optional<std::string> first_secret(const CompiledRules& compiled, std::string_view text) {
  const auto run = rules_to_run(compiled, text);
  for (size_t i = 0; i < kRuleCount; ++i) {
    if (!run[i]) continue;
    bool secret = false;
    each_match(compiled, i, text, [&](const Found& found) {
      secret = found.verdict.secret;
      return !secret;
    });
    if (secret) return std::string(kRules[i].family);
  }
  return std::nullopt;
}

// Shannon entropy of the value's own characters, in bits per character.
double entropy_bits(std::string_view value) {
  std::array<int, 256> counts{};
  for (unsigned char c : value) ++counts[c];
  double bits = 0;
  for (int count : counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / static_cast<double>(value.size());
    bits -= p * std::log2(p);
  }
  return bits;
}

}  // namespace

bool looks_random(std::string_view raw, bool introduced) {
  const std::string_view value = bare_value(raw);
  if (value.size() < (introduced ? 8u : 16u) || value.size() > 256 || is_placeholder(value) ||
      is_url_or_path(value)) {
    return false;
  }
  bool lower = false, upper = false, digit = false, other = false;
  for (char c : value) {
    if (c >= 'a' && c <= 'z') {
      lower = true;
    } else if (c >= 'A' && c <= 'Z') {
      upper = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      other = true;
    }
  }
  // Lower-case words joined by signs ("northwest-by-north") are prose.
  const int kinds = int(lower) + int(upper) + int(digit) + int(other);
  if (kinds < 2 || !(upper || digit)) return false;
  if (!introduced && !digit) return false;
  return entropy_bits(value) >= (introduced ? 2.5 : 3.0);
}

std::optional<std::string> secret_family(std::string_view text) {
  const std::string utf8 = lossy_utf8(text);
  return first_secret(compiled_rules(), utf8);
}

bool contains_secret(std::string_view text) { return secret_family(text).has_value(); }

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
    for (size_t i = 0; i < kRuleCount; ++i) {
      if (!run[i]) continue;
      if (mask_rule(compiled, i, result, spare)) {
        result.swap(spare);
        changed = true;
      }
    }
    if (!changed) break;
  }
  return result;
}

}  // namespace penlore
