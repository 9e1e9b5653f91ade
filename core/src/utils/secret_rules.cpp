#include "utils/secret_rules.h"

#include <algorithm>
#include <iterator>

#include "utils/secret_checks.h"
#include "utils/secret_values.h"

namespace penlore {
namespace {

constexpr const char* kKey = "***PRIVATE_KEY***";
constexpr const char* kSecret = "***SECRET***";
constexpr const char* kApiKey = "***API_KEY***";
constexpr const char* kGitHub = "***GITHUB_TOKEN***";
constexpr const char* kGitLab = "***GITLAB_TOKEN***";
constexpr const char* kAws = "***AWS_ACCESS_KEY***";
constexpr const char* kSlack = "***SLACK_TOKEN***";
constexpr const char* kStripe = "***STRIPE_KEY***";
constexpr const char* kValue = "***";
constexpr unsigned G1 = 1u << 1;
constexpr unsigned G2 = 1u << 2;
constexpr unsigned G3 = 1u << 3;
constexpr unsigned G4 = 1u << 4;


// A name that may say secret, as the pair rules find it; name_says_secret
// decides. What may stand right before it: no character of a name, then
// PHP's `$` or Ruby's `@`.
#define SECRET_NAME R"([A-Za-z0-9_.\-]*(?i:pass|pw|secret|token|key|credential|auth|login|reporter)[A-Za-z0-9_.\-]*)"
#define XML_SECRET_NAME R"([A-Za-z0-9_.:\-]*(?i:pass|pw|secret|token|key|credential|auth)[A-Za-z0-9_.:\-]*)"
#define NAME_LEAD R"((?:^|[^A-Za-z0-9_.\-$@])[$@]{0,2})"
// A declared type between a name and its `=`: `name: Optional[str] =`,
// `var name string =`, `val name: List<String> =`.
#define DECLARED_TYPE R"([A-Za-z_][A-Za-z0-9_.]*(?:\[[A-Za-z0-9_., |\[\]]*\]|<[A-Za-z0-9_., <>\[\]?]*>)?\??)"
// A value on a command line: quoted (groups of its own) or a bare word.
#define COMMAND_VALUE R"re((?:'([^'\n]+)'|"([^"\n]+)"|([^\t\n\v\f\r "']+)))re"
// Whole lines up to the next document of a YAML stream ("---").
#define YAML_LINES R"((?:(?:[^\-\n][^\n]*)?\n|-[^\-\n][^\n]*\n)*?)"
#define SECRET_DATA_BLOCK R"((?:[ \t]+[A-Za-z0-9_.\-]+:[ \t]*[^\s#][^\r\n]*(?:\r?\n|\z))+)"

// What single rules allow beyond their checks, each named where its rule
// stands.

// `mysql -u root -p database` asks for the password; the word after `-p`
// names the database (its password is glued: `-pS3cret`).
bool allows_mysql_prompt(const RuleMatch& match, std::string_view) {
  const std::string_view line = line_before(match.text, match.end(0));
  return line.find("mysql") != std::string_view::npos || line.find("mariadb") != std::string_view::npos;
}

// A digest of public content in its integrity form (`sha512-…` of a lock
// file or a script tag), not a token.
bool allows_integrity_digest(const RuleMatch& match, std::string_view value) {
  return is_integrity_digest(match.text, static_cast<size_t>(value.data() - match.text.data()));
}

// Verbs of calls that take a secret's name, not the secret: `getToken("…")`,
// `vault.getSecret("…")`.
bool allows_reader_call(const RuleMatch& match, std::string_view) {
  std::string_view name = match.group(1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  const NameWords words(name);
  if (words.empty()) return false;
  static constexpr std::string_view kReaders[] = {
      "get",    "read",   "fetch",  "load",    "find",   "lookup", "resolve", "request", "query",
      "has",    "is",     "delete", "remove",  "clear",  "validate", "check", "verify",  "hash",
      "encrypt", "decrypt", "compare", "revoke", "refresh", "rotate", "list",  "describe", "require"};
  return std::any_of(std::begin(kReaders), std::end(kReaders),
                     [&](std::string_view reader) { return word_is(words.front(), reader); });
}

// "you can pass `spec=True`": the verb.
bool allows_pass_verb(const RuleMatch& match, std::string_view) {
  const NameWords words(match.group(1));
  return words.size() == 1 && word_is(words.front(), "pass");
}

// Applied in this order. Character classes are spelled out in ASCII so that
// "white space" means the ASCII set whatever the engine's defaults. A token
// is bounded by `\b` where its alphabet allows; where it may end in '-' (no
// word character), by nothing, or by a group around the token.
const SecretRule kRules[] = {
    // 1. Private keys, whole blocks first.
    {.id = "private-key-block", .family = "private key",
     .pattern = R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----(?s:.*?)(?:-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|\z))",
     .mask = kKey, .check = &check::key_material, .spans_lines = true, .always_masked = true},
    {.id = "ssh2-private-key", .family = "private key",
     .pattern = R"(---- BEGIN SSH2 [A-Z0-9 ]*PRIVATE KEY ----(?s:.*?)(?:---- END SSH2 [A-Z0-9 ]*PRIVATE KEY ----|\z))",
     .mask = kKey, .check = &check::key_material, .spans_lines = true, .always_masked = true},
    {.id = "putty-private-key", .family = "private key",
     .pattern = R"(PuTTY-User-Key-File-[0-9]+:(?s:.*?)Private-Lines:[ \t]*[0-9]+(?s:.*?)(?:Private-MAC:[ \t]*[0-9A-Fa-f]*|\z))",
     .mask = kKey, .check = &check::shape, .spans_lines = true},
    {.id = "age-secret-key", .family = "private key",
     .pattern = R"(AGE-SECRET-KEY-1[0-9A-Z]{50,})",
     .mask = kKey, .check = &check::token},
    // The seven forms git's messages have always had masked, with their
    // fixed texts.
    {.id = "ai-secret-key", .family = "token",
     .pattern = R"(sk-([A-Za-z0-9]{20,}))",
     .mask = kApiKey, .check = &check::generated, .body_group = 1, .always_masked = true},
    // Classic tokens are 40 characters; a longer run is one token too, and
    // none of it may stay visible.
    {.id = "github-classic-token", .family = "token",
     .pattern = R"(ghp_([A-Za-z0-9]{36,}))",
     .mask = kGitHub, .check = &check::generated, .body_group = 1, .always_masked = true},
    {.id = "github-fine-grained-token", .family = "token",
     .pattern = R"(github_pat_([A-Za-z0-9_]{20,}))",
     .mask = kGitHub, .check = &check::generated, .body_group = 1, .always_masked = true},
    {.id = "gitlab-personal-token", .family = "token",
     .pattern = R"(glpat-([A-Za-z0-9_\-]{20,}))",
     .mask = kGitLab, .check = &check::generated, .body_group = 1, .always_masked = true},
    {.id = "https-user-password", .family = "connection string",
     .pattern = R"(https://([^/\t\n\v\f\r :@]+):([^@\t\n\v\f\r ]+)@)",
     .mask = kValue, .groups = G1 | G2, .check = &check::url_password},
    {.id = "https-user", .family = "connection string",
     .pattern = R"(https://([^/\t\n\v\f\r :@]+)@)",
     .mask = kValue, .groups = G1, .check = &check::url_user},
    // The key keeps its own letter case; only the value is masked.
    {.id = "query-secret", .family = "password",
     .pattern = R"((?i)(?:access_token|token|password)=([^&\t\n\v\f\r ]+))",
     .mask = kValue, .groups = G1, .check = &check::literal, .always_masked = true},
    // Key material in configuration files.
    {.id = "wireguard-key", .family = "private key",
     .pattern = R"((?i)\b(?:Private|Preshared)Key[ \t]*=[ \t]*([A-Za-z0-9+/]{42,43}=))",
     .mask = kValue, .groups = G1, .check = &check::token},
    {.id = "kubeconfig-client-key", .family = "private key",
     .pattern = R"(\bclient-key-data:[ \t]*["']?([A-Za-z0-9+/=]{16,}))",
     .mask = kValue, .groups = G1, .check = &check::token},
    // A key's base64 body without its armour: PKCS#1 and PKCS#8 (a DER
    // sequence whose first member is the version 0), SEC1 EC keys, Ed25519
    // in PKCS#8, and the OpenSSH container's magic.
    {.id = "private-key-body", .family = "private key",
     .pattern = R"((?:\bMII[A-Za-z0-9+/]{3}IBA[AD]|\bMHcCAQEE|\bMC4CAQAwBQYDK2Vw|\bb3BlbnNzaC1rZXktdjE)[A-Za-z0-9+/=\r\n]{40,})",
     .mask = kKey, .check = &check::shape, .spans_lines = true},
    // 3. Credentials in URLs of the other schemes git and servers print, in
    // any letter case. A user name alone is masked for HTTP (it is often the
    // token); for SSH it is the account, such as git@.
    {.id = "git-url-user-password", .family = "connection string",
     .pattern = R"((?i)\b(?:https?|ssh|git\+ssh|ssh\+git|ftps?)://([^/\t\n\v\f\r :@]+):([^@\t\n\v\f\r ]+)@)",
     .mask = kValue, .groups = G1 | G2, .check = &check::url_password},
    {.id = "http-url-user", .family = "connection string",
     .pattern = R"((?i)\bhttps?://([^/\t\n\v\f\r :@]+)@)",
     .mask = kValue, .groups = G1, .check = &check::url_user},
    // 2. Provider tokens.
    // GitHub OAuth, user-to-server, server-to-server and refresh tokens, and
    // classic tokens of other lengths.
    {.id = "github-token", .family = "token",
     .pattern = R"(gh[pousr]_([A-Za-z0-9]{16,}))",
     .mask = kGitHub, .check = &check::generated, .body_group = 1},
    // Project, service-account, admin and Anthropic keys carry hyphens after
    // the prefix.
    {.id = "ai-project-key", .family = "token",
     .pattern = R"(\bsk-(?:proj|svcacct|admin|ant)-([A-Za-z0-9_\-]{20,}))",
     .mask = kApiKey, .check = &check::generated, .body_group = 1},
    {.id = "aws-access-key-id", .family = "token",
     .pattern = R"(\b(?:AKIA|ASIA)[0-9A-Z]{16}\b)",
     .mask = kAws, .check = &check::token},
    {.id = "aws-secret-access-key", .family = "token",
     .pattern = R"re((?i)(?:aws_?secret_?(?:access_?)?key|secret_?access_?key)["']?[ \t]*[:=][ \t]*["']?([A-Za-z0-9/+]{40,}))re",
     .mask = kValue, .groups = G1, .check = &check::token},
    // Bot, user, workspace, refresh and legacy tokens: the type letter, then
    // the team's number.
    {.id = "slack-token", .family = "token",
     .pattern = R"(\bxox[aboprs]-([0-9]+-[A-Za-z0-9\-]{8,}))",
     .mask = kSlack, .check = &check::token},
    // HTTP authorization headers, and bearer tokens printed without one (a
    // token holds a digit, a word of prose does not). A value that starts
    // with '*' is already masked.
    {.id = "authorization-header", .family = "token",
     .pattern = R"((?i)authorization:[ \t]*(?:bearer|basic|token|digest|negotiate|apikey)[ \t]+([^\t\n\v\f\r *][^\t\n\v\f\r ]*))",
     .mask = kValue, .groups = G1, .check = &check::header_value},
    {.id = "bearer-token", .family = "token",
     .pattern = R"(\b[Bb]earer[ \t]+((?:[A-Za-z0-9\-._~+/]{7,}[0-9][A-Za-z0-9\-._~+/]*|[A-Za-z\-._~+/]*[0-9][A-Za-z0-9\-._~+/]{7,})=*))",
     .mask = kValue, .groups = G1, .check = &check::header_value},
    // JSON string values of secret keys.
    {.id = "json-secret-value", .family = "password",
     .pattern = R"re((?i)"[A-Za-z0-9_\-]*(?:token|password|passwd|secret|authorization|api_?key)"[ \t]*:[ \t]*"((?:[^"\\\n]|\\.)+)")re",
     .mask = kValue, .groups = G1, .check = &check::literal, .always_masked = true},
    // `password: value`, quoted or not, in YAML, prompts and logs (a JSON
    // key's colon follows a quote and is left to the rule above). What stands
    // after a closing quote up to the next blank goes too, so that masking
    // the result again finds the same value.
    {.id = "password-colon", .family = "password",
     .pattern = R"re((?i)(?:password|passwd|passphrase)[ \t]*:[ \t]*((?:"[^"\n]*"|'[^'\n]*'|[^\t\n\v\f\r "'])[^\t\n\v\f\r ]*)(?:[ \t]+([A-Za-z]+)\b)?)re",
     .mask = kValue, .groups = G1, .check = &check::colon_value},
    // A user and password in a URL of any scheme (database, message broker,
    // cache and other service addresses); the user may be empty
    // ("redis://:pw@host"). A password cannot hold '/', '?' or '#' unencoded,
    // so "scheme://host:port/path@x" is no credential.
    {.id = "url-user-password", .family = "connection string",
     .pattern = R"((?i)\b[a-z][a-z0-9+.\-]*://([^/?#\t\n\v\f\r :@]*):([^/?#@\t\n\v\f\r ]+)@)",
     .mask = kValue, .groups = G1 | G2, .check = &check::url_password},
    {.id = "google-api-key", .family = "token",
     .pattern = R"(\bAIza([0-9A-Za-z_\-]{35,}))",
     .mask = "***GOOGLE_API_KEY***", .check = &check::generated, .body_group = 1},
    // The other AWS key id prefixes: users, roles, groups, certificates.
    {.id = "aws-key-id", .family = "token",
     .pattern = R"(\b(?:A3T[A-Z0-9]|ABIA|ACCA|AGPA|AIDA|AIPA|ANPA|ANVA|APKA|AROA)[A-Z0-9]{16}\b)",
     .mask = kAws, .check = &check::token},
    // AWS session tokens (STS), by the start every one of them shares.
    {.id = "aws-session-token", .family = "token",
     .pattern = R"(\b(?:FwoGZXIvYXdzE|IQoJb3JpZ2luX2Vj)[A-Za-z0-9+/=]{60,})",
     .mask = kSecret, .check = &check::token},
    // Slack app-level and refresh tokens, and incoming webhooks (the path is
    // the secret); Discord and Teams webhooks alike.
    {.id = "slack-app-token", .family = "token",
     .pattern = R"(\bxapp-[0-9]+-([A-Za-z0-9\-]{10,}))",
     .mask = kSlack, .check = &check::generated, .body_group = 1},
    {.id = "slack-refresh-token", .family = "token",
     .pattern = R"(\bxoxe(?:\.xox[a-z])?-[0-9]+-([A-Za-z0-9\-]{10,}))",
     .mask = kSlack, .check = &check::generated, .body_group = 1},
    {.id = "slack-webhook", .family = "token",
     .pattern = R"(hooks\.slack\.com/((?:services|workflows|triggers)/[A-Za-z0-9_/\-]{16,}))",
     .mask = kValue, .groups = G1, .check = &check::token},
    {.id = "discord-webhook", .family = "token",
     .pattern = R"((?i)discord(?:app)?\.com/api/webhooks/([0-9]{5,}/[A-Za-z0-9_\-]{30,}))",
     .mask = kValue, .groups = G1, .check = &check::token},
    {.id = "teams-webhook", .family = "token",
     .pattern = R"((?i)\.webhook\.office\.com/(webhookb2/[^\t\n\v\f\r "'<>]+))",
     .mask = kValue, .groups = G1, .check = &check::token},
    {.id = "outlook-webhook", .family = "token",
     .pattern = R"((?i)\boutlook\.office(?:365)?\.com/(webhook/[^\t\n\v\f\r "'<>]+))",
     .mask = kValue, .groups = G1, .check = &check::token},
    // Stripe secret, restricted and webhook keys (publishable keys are public).
    {.id = "stripe-secret-key", .family = "token",
     .pattern = R"(\b(?:sk|rk)_(?:live|test|prod)_([A-Za-z0-9]{10,}))",
     .mask = kStripe, .check = &check::generated, .body_group = 1},
    {.id = "stripe-webhook-secret", .family = "token",
     .pattern = R"(\bwhsec_([A-Za-z0-9]{24,}))",
     .mask = kStripe, .check = &check::generated, .body_group = 1},
    {.id = "npm-token", .family = "token",
     .pattern = R"(\bnpm_([A-Za-z0-9]{36,}))",
     .mask = "***NPM_TOKEN***", .check = &check::generated, .body_group = 1},
    // GitLab's other token kinds (deploy, runner, trigger, feed, OAuth ...)
    // and runner registration tokens.
    {.id = "gitlab-token", .family = "token",
     .pattern = R"(\bgl(?:dt|rt|ptt|ft|imt|cbt|oas|soat|agent|ffct|sa)-([A-Za-z0-9_\-]{20,}))",
     .mask = kGitLab, .check = &check::generated, .body_group = 1},
    {.id = "gitlab-runner-registration-token", .family = "token",
     .pattern = R"(\bGR1348941([A-Za-z0-9_\-]{20,}))",
     .mask = kGitLab, .check = &check::generated, .body_group = 1},
    // AI providers: OpenRouter ("sk-or-v1-"), Hugging Face (user and
    // organization tokens), Groq, xAI, Replicate, Perplexity, ElevenLabs.
    {.id = "openrouter-key", .family = "token",
     .pattern = R"(\bsk-or-v[0-9]+-[A-Za-z0-9]{32,})",
     .mask = kApiKey, .check = &check::token},
    {.id = "huggingface-token", .family = "token",
     .pattern = R"(\bhf_([A-Za-z0-9]{30,}))",
     .mask = kApiKey, .check = &check::generated, .body_group = 1},
    {.id = "huggingface-org-token", .family = "token",
     .pattern = R"(\bapi_org_([A-Za-z0-9]{34})\b)",
     .mask = kApiKey, .check = &check::generated, .body_group = 1},
    {.id = "groq-key", .family = "token",
     .pattern = R"(\bgsk_([A-Za-z0-9]{40,}))",
     .mask = kApiKey, .check = &check::generated, .body_group = 1},
    {.id = "xai-key", .family = "token",
     .pattern = R"(\bxai-([A-Za-z0-9]{40,}))",
     .mask = kApiKey, .check = &check::generated, .body_group = 1},
    {.id = "replicate-token", .family = "token",
     .pattern = R"(\br8_([A-Za-z0-9]{30,}))",
     .mask = kApiKey, .check = &check::generated, .body_group = 1},
    {.id = "perplexity-key", .family = "token",
     .pattern = R"(\bpplx-([A-Za-z0-9]{40,}))",
     .mask = kApiKey, .check = &check::generated, .body_group = 1},
    {.id = "elevenlabs-key", .family = "token",
     .pattern = R"(\bsk_[a-f0-9]{48}\b)",
     .mask = kApiKey, .check = &check::token},
    // Amazon Bedrock API keys: long-term ("ABSK", base64 of the service's
    // name) and short-term.
    {.id = "bedrock-api-key", .family = "token",
     .pattern = R"(\b(?:ABSK|bedrock-api-key-)([A-Za-z0-9+/]{40,}={0,2}))",
     .mask = kApiKey, .check = &check::generated, .body_group = 1},
    // JSON Web Tokens: a header and a payload that are both JSON objects in
    // base64url ("eyJ" is '{"'), then the signature (empty for "none").
    {.id = "json-web-token", .family = "token",
     .pattern = R"(\beyJ[A-Za-z0-9_\-]{5,}\.eyJ[A-Za-z0-9_\-]{5,}\.[A-Za-z0-9_\-]*)",
     .mask = "***JWT***", .check = &check::token},
    // Google OAuth client secrets, access and refresh tokens.
    {.id = "google-oauth-client-secret", .family = "token",
     .pattern = R"(\bGOCSPX-([A-Za-z0-9_\-]{20,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "google-access-token", .family = "token",
     .pattern = R"(\bya29\.([A-Za-z0-9_\-]{20,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "google-refresh-token", .family = "token",
     .pattern = R"((?:^|[^A-Za-z0-9/])(1//0[A-Za-z0-9_\-]{30,}))",
     .mask = kSecret, .groups = G1, .check = &check::token},
    // Azure: storage account and service bus keys in connection strings,
    // SAS signatures in URLs, client secrets ("…8Q~…").
    {.id = "azure-connection-key", .family = "connection string",
     .pattern = R"((?i)\b(?:AccountKey|SharedAccessKey|SharedAccessSignature|SharedSecret)[ \t]*=[ \t]*([^;\t\n\v\f\r "']+))",
     .mask = kValue, .groups = G1, .check = &check::header_value},
    {.id = "azure-sas-signature", .family = "connection string",
     .pattern = R"([?&]sig=([A-Za-z0-9%+/=_\-]{16,}))",
     .mask = kValue, .groups = G1, .check = &check::token},
    {.id = "azure-client-secret", .family = "token",
     .pattern = R"((?:^|[^A-Za-z0-9_~.\-])([A-Za-z0-9_~.\-]{3}[0-9]Q~[A-Za-z0-9_~.\-]{31,34})(?:$|[^A-Za-z0-9_~.\-]))",
     .mask = kSecret, .groups = G1, .check = &check::token},
    // Alibaba Cloud key ids, with the secret that follows on the same line;
    // Tencent Cloud secret ids.
    {.id = "alibaba-access-key", .family = "token",
     .pattern = R"(\bLTAI[A-Za-z0-9]{12,24}\b(?:[ \t,;:=|/]+[A-Za-z0-9]{30}\b)?)",
     .mask = kSecret, .check = &check::token},
    {.id = "tencent-secret-id", .family = "token",
     .pattern = R"(\bAKID([A-Za-z0-9]{32})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "digitalocean-token", .family = "token",
     .pattern = R"(\bdo[por]_v1_[a-f0-9]{64}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "vault-token", .family = "token",
     .pattern = R"(\bhv[sbr]\.([A-Za-z0-9_\-]{24,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // Discord bot tokens: the bot's id in base64 (a digit's code in base64
    // starts M, N or O), a time stamp, an HMAC; newer ones end in '-' or '_'.
    {.id = "discord-bot-token", .family = "token",
     .pattern = R"((?:^|[^A-Za-z0-9_\-.])([MNO][A-Za-z0-9_\-]{23,27}\.[A-Za-z0-9_\-]{6}\.([A-Za-z0-9_\-]{27,40}))(?:$|[^A-Za-z0-9_\-.]))",
     .mask = kSecret, .groups = G1, .check = &check::generated, .body_group = 2},
    // Telegram bot tokens: the bot's id (8 to 10 digits), a colon, 35
    // characters starting "AA"; also inside an API address (".../bot<id>:…").
    {.id = "telegram-bot-token", .family = "token",
     .pattern = R"((?:^|[^A-Za-z0-9]|bot)([0-9]{8,10}:AA[A-Za-z0-9_\-]{32,34})(?:$|[^A-Za-z0-9_\-]))",
     .mask = kSecret, .groups = G1, .check = &check::token},
    {.id = "sendgrid-key", .family = "token",
     .pattern = R"(\bSG\.[A-Za-z0-9_\-=]{16,32}\.[A-Za-z0-9_\-=]{30,50})",
     .mask = kSecret, .check = &check::token},
    {.id = "bitbucket-token", .family = "token",
     .pattern = R"(\bATBB([A-Za-z0-9_=.\-]{24,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "atlassian-token", .family = "token",
     .pattern = R"(\bATATT3([A-Za-z0-9_=.\-]{60,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "pypi-token", .family = "token",
     .pattern = R"(\bpypi-AgE[A-Za-z0-9_\-]{50,})",
     .mask = kSecret, .check = &check::token},
    {.id = "docker-hub-token", .family = "token",
     .pattern = R"(\bdckr_(?:pat|oat)_([A-Za-z0-9_\-]{20,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // More services with prefixed keys.
    {.id = "shopify-token", .family = "token",
     .pattern = R"(\bshp(?:at|ca|pa|ss)_[a-fA-F0-9]{32}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "linear-key", .family = "token",
     .pattern = R"(\blin_api_([A-Za-z0-9]{40})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // Notion integration tokens, new ("ntn_") and older ("secret_").
    {.id = "notion-token", .family = "token",
     .pattern = R"(\b(?:ntn_([A-Za-z0-9]{40,})|secret_([A-Za-z0-9]{43})\b))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "postman-key", .family = "token",
     .pattern = R"(\bPMAK-[a-f0-9]{24}-[a-f0-9]{34}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "doppler-token", .family = "token",
     .pattern = R"(\bdp\.(?:pt|st|sa|ct|scim|audit)\.([A-Za-z0-9]{40,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "sentry-org-token", .family = "token",
     .pattern = R"(\bsntrys_[A-Za-z0-9_=+/]{50,})",
     .mask = kSecret, .check = &check::token},
    {.id = "sentry-user-token", .family = "token",
     .pattern = R"(\bsntryu_[a-f0-9]{64}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "grafana-service-account-token", .family = "token",
     .pattern = R"(\bglsa_[A-Za-z0-9]{32}_[a-f0-9]{8}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "grafana-cloud-token", .family = "token",
     .pattern = R"(\bglc_([A-Za-z0-9+/=_\-]{32,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // Grafana API keys: base64 of '{"k":"'.
    {.id = "grafana-api-key", .family = "token",
     .pattern = R"(\beyJrIjoi[A-Za-z0-9+/]{32,}={0,2})",
     .mask = kSecret, .check = &check::token},
    {.id = "newrelic-user-key", .family = "token",
     .pattern = R"(\bNRAK-[A-Z0-9]{27}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "databricks-token", .family = "token",
     .pattern = R"(\bdapi[a-f0-9]{32}(?:-[0-9])?\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "supabase-token", .family = "token",
     .pattern = R"(\b(?:sbp_[a-f0-9]{40}\b|sb_secret_([A-Za-z0-9_\-]{20,})))",
     .mask = kSecret, .check = &check::token},
    {.id = "figma-token", .family = "token",
     .pattern = R"(\bfigd_([A-Za-z0-9_\-]{40,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "terraform-cloud-token", .family = "token",
     .pattern = R"(\b[A-Za-z0-9]{14}\.atlasv1\.([A-Za-z0-9_\-]{60,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "mailgun-key", .family = "token",
     .pattern = R"(\bkey-[0-9a-f]{32}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "mailchimp-key", .family = "token",
     .pattern = R"(\b[0-9a-f]{32}-us[0-9]{1,2}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "planetscale-token", .family = "token",
     .pattern = R"(\bpscale_(?:pw|tkn|oauth|otkn)_([A-Za-z0-9_\-.=]{32,64}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "sourcegraph-token", .family = "token",
     .pattern = R"(\bsgp_(?:[a-fA-F0-9]{16}_|local_)?[a-fA-F0-9]{40}\b)",
     .mask = kSecret, .check = &check::token},
    // Fly.io organisation tokens and macaroons ("FlyV1 fm2_…").
    {.id = "flyio-token", .family = "token",
     .pattern = R"(\b(?:fo1_|fm[12][ar]?_)([A-Za-z0-9+/=_\-]{40,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // Harness personal and service account tokens: account, token id, secret.
    {.id = "harness-token", .family = "token",
     .pattern = R"(\b(?:pat|sat)\.[A-Za-z0-9_\-]{22}\.[A-Za-z0-9]{24}\.([A-Za-z0-9]{20})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "heroku-token", .family = "token",
     .pattern = R"(\bHRKU-AA([A-Za-z0-9_\-]{50,60}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // 1Password account secret keys and service account tokens.
    {.id = "onepassword-secret-key", .family = "token",
     .pattern = R"(\bA3-[A-Z0-9]{6}-(?:[A-Z0-9]{6}-)?[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "onepassword-service-token", .family = "token",
     .pattern = R"(\bops_eyJ[A-Za-z0-9+/=_\-]{100,})",
     .mask = kSecret, .check = &check::token},
    {.id = "pulumi-token", .family = "token",
     .pattern = R"(\bpul-[a-f0-9]{40}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "rubygems-key", .family = "token",
     .pattern = R"(\brubygems_[a-f0-9]{48}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "scalingo-token", .family = "token",
     .pattern = R"(\btk-us-([A-Za-z0-9_\-]{48}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // Brevo (Sendinblue) API and SMTP keys.
    {.id = "brevo-key", .family = "token",
     .pattern = R"(\bx(?:keysib|smtpsib)-[a-f0-9]{64}-[A-Za-z0-9]{16}\b)",
     .mask = kSecret, .check = &check::token},
    // Square access tokens and application secrets (application ids, sq0idp,
    // are public).
    {.id = "square-token", .family = "token",
     .pattern = R"(\bsq0(?:atp|csp)-([A-Za-z0-9_\-]{22,43}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // Twilio API key SIDs (account SIDs, "AC…", name the account).
    {.id = "twilio-api-key", .family = "token",
     .pattern = R"(\bSK[0-9a-f]{32}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "dynatrace-token", .family = "token",
     .pattern = R"(\bdt0[a-z][0-9]{2}\.[A-Z0-9]{24}\.[A-Z0-9]{64}\b)",
     .mask = kSecret, .check = &check::token},
    // Flutterwave secret and encryption keys (FLWPUBK, the public key, not).
    {.id = "flutterwave-key", .family = "token",
     .pattern = R"(\bFLWSECK(?:_TEST)?[\-_]?[A-Za-z0-9]{12,64}(?:-X)?\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "clojars-token", .family = "token",
     .pattern = R"(\bCLOJARS_[a-z0-9]{60}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "cloudflare-origin-ca-key", .family = "token",
     .pattern = R"(\bv1\.0-[a-f0-9]{24}-[a-f0-9]{146}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "openshift-token", .family = "token",
     .pattern = R"(\bsha256~([A-Za-z0-9_\-]{43}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "infracost-key", .family = "token",
     .pattern = R"(\bico-([A-Za-z0-9]{32})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "airtable-token", .family = "token",
     .pattern = R"(\bpat[A-Za-z0-9]{14}\.[a-f0-9]{64}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "netlify-token", .family = "token",
     .pattern = R"(\bnfp_([A-Za-z0-9]{36})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "render-key", .family = "token",
     .pattern = R"(\brnd_([A-Za-z0-9]{32})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "tailscale-key", .family = "token",
     .pattern = R"(\btskey-(?:api|auth|client|scim|webhook)-[A-Za-z0-9]{6,}-([A-Za-z0-9]{20,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "mapbox-secret-token", .family = "token",
     .pattern = R"(\bsk\.eyJ[A-Za-z0-9_\-]{20,}\.[A-Za-z0-9_\-]{20,})",
     .mask = kSecret, .check = &check::token},
    {.id = "contentful-token", .family = "token",
     .pattern = R"(\bCFPAT-([A-Za-z0-9_\-]{43}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "typeform-token", .family = "token",
     .pattern = R"(\btfp_([A-Za-z0-9_\-]{40,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "shippo-token", .family = "token",
     .pattern = R"(\bshippo_(?:live|test)_[a-f0-9]{40}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "adafruit-key", .family = "token",
     .pattern = R"(\baio_([A-Za-z0-9]{28})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "prefect-key", .family = "token",
     .pattern = R"(\bpnu_([A-Za-z0-9]{36})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "readme-key", .family = "token",
     .pattern = R"(\brdme_[a-z0-9]{70}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "frameio-token", .family = "token",
     .pattern = R"(\bfio-u-([A-Za-z0-9_\-=]{64}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "duffel-token", .family = "token",
     .pattern = R"(\bduffel_(?:test|live)_([A-Za-z0-9_\-=]{43}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "easypost-key", .family = "token",
     .pattern = R"(\bEZ[AT]K([A-Za-z0-9]{54})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "langsmith-key", .family = "token",
     .pattern = R"(\blsv2_(?:pt|sk)_[a-f0-9]{32}_[a-f0-9]{10}\b)",
     .mask = kSecret, .check = &check::token},
    // JFrog API keys and reference tokens (base64 of "reftkn:01:").
    {.id = "jfrog-token", .family = "token",
     .pattern = R"(\b(?:AKCp([A-Za-z0-9]{69})\b|cmVmdGtuOjAxOj([A-Za-z0-9]{40,})))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "nuget-api-key", .family = "token",
     .pattern = R"(\boy2[a-z0-9]{43}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "octopus-deploy-key", .family = "token",
     .pattern = R"(\bAPI-([A-Z0-9]{26})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "buildkite-token", .family = "token",
     .pattern = R"(\bbkua_[a-f0-9]{40}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "circleci-token", .family = "token",
     .pattern = R"(\bCCIPAT_[A-Za-z0-9]{22}_[a-f0-9]{40}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "sonarqube-token", .family = "token",
     .pattern = R"(\bsq[pua]_[a-f0-9]{40}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "deno-deploy-token", .family = "token",
     .pattern = R"(\bddp_([A-Za-z0-9]{36})\b)",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    {.id = "firebase-messaging-key", .family = "token",
     .pattern = R"(\bAAAA[A-Za-z0-9_\-]{7}:APA91b[A-Za-z0-9_\-]{130,})",
     .mask = kSecret, .check = &check::token},
    {.id = "braintree-token", .family = "token",
     .pattern = R"(\baccess_token\$production\$[a-z0-9]{16}\$[a-f0-9]{32}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "plaid-token", .family = "token",
     .pattern = R"(\baccess-(?:sandbox|development|production)-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)",
     .mask = kSecret, .check = &check::token},
    // LaunchDarkly API access tokens and server-side SDK keys.
    {.id = "launchdarkly-key", .family = "token",
     .pattern = R"(\b(?:api|sdk)-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)",
     .mask = kSecret, .check = &check::token},
    {.id = "mailersend-token", .family = "token",
     .pattern = R"(\bmlsn\.[a-f0-9]{64}\b)",
     .mask = kSecret, .check = &check::token},
    // Dropbox short-lived access tokens.
    {.id = "dropbox-token", .family = "token",
     .pattern = R"(\bsl\.(?:u\.)?([A-Za-z0-9_\-]{130,}))",
     .mask = kSecret, .check = &check::generated, .body_group = 1},
    // Salesforce session ids: the organisation's id ("00D…"), '!', the
    // session.
    {.id = "salesforce-session-id", .family = "token",
     .pattern = R"(\b00D[A-Za-z0-9]{12,15}!([A-Za-z0-9._]{40,}))",
     .mask = kSecret, .check = &check::token_shape, .body_group = 1},
    // Any provider's token by its shape, with no table of prefixes: a short
    // prefix joined by '_', '-' or '.' to a long generated body
    // (looks_generated_body), not inside a path, an address or a longer
    // dotted name, and not a digest in its integrity form (`sha512-…` of a
    // lock file or a script tag: is_integrity_digest).
    {.id = "token-shaped-word", .family = "token",
     .pattern = R"((?:^|[^A-Za-z0-9_./@\-+$%])([A-Za-z][A-Za-z0-9]{0,9}[_.\-]([A-Za-z0-9_.\-]{16,}={0,2})))",
     .mask = kSecret, .groups = G1, .check = &check::token_shape, .body_group = 2, .allows = allows_integrity_digest},
    // 4. Credential files: .netrc (one line or several), .pgpass, Docker's
    // "auths".
    {.id = "netrc-password", .family = "credential file",
     .pattern = R"((?i)(?:\bmachine[ \t\r\n]+[^\t\n\v\f\r ]+|(?m:^)[ \t]*default)(?:[ \t\r\n]+(?:login|account|port)[ \t\r\n]+[^\t\n\v\f\r ]+)*[ \t\r\n]+password[ \t\r\n]+([^\t\n\v\f\r ]+))",
     .mask = kValue, .groups = G1, .check = &check::url_password, .spans_lines = true},
    {.id = "pgpass-line", .family = "credential file",
     .pattern = R"((?m)^(?:\*|[A-Za-z0-9.\-_\[\]]*[A-Za-z.\[][A-Za-z0-9.\-_\[\]]*):(?:[0-9]{1,5}|\*):[^:\t\n\v\f\r ]+:[^:\t\n\v\f\r ]+:([^\t\n\v\f\r ]+)[ \t\r]*$)",
     .mask = kValue, .groups = G1, .check = &check::url_password},
    {.id = "docker-config-auth", .family = "credential file",
     .pattern = R"re("auth"[ \t]*:[ \t]*"([A-Za-z0-9+/=]{8,})")re",
     .mask = kValue, .groups = G1, .check = &check::token},
    // Password hashes in their crypt forms (shadow files, htpasswd, seeds):
    // MD5, bcrypt, SHA-256/512, yescrypt, scrypt, Argon2, PBKDF2; Django's
    // and LDAP's forms. The hash is the last part.
    {.id = "password-hash", .family = "password",
     .pattern = R"((?:\$(?:1|2[abxy]?|5|6|7|y|gy|apr1|md5|sha1|argon2(?:id|i|d)|scrypt|pbkdf2(?:-sha(?:1|256|512))?)|\b(?:pbkdf2_sha(?:1|256)|argon2|bcrypt(?:_sha256)?|scrypt|sha1|md5))\$(?:[A-Za-z0-9=,./+\-]*\$){1,4}([./A-Za-z0-9+]{20,}={0,2}))",
     .mask = kSecret, .check = &check::password_hash, .body_group = 1},
    {.id = "ldap-password-hash", .family = "password",
     .pattern = R"((?i)\{(?:SSHA|SHA|SMD5|MD5|CRYPT|SSHA256|SSHA512|SHA256|SHA512|PBKDF2(?:-SHA(?:1|256|512))?)\}([A-Za-z0-9+/=.$]{20,}))",
     .mask = kSecret, .check = &check::password_hash, .body_group = 1},
    // Passwords given on a command line.
    {.id = "mysql-password-option", .family = "password",
     .pattern = R"(\b(?:mysql|mysqldump|mysqladmin|mariadb)\b[^\n]*?[ \t]-p([^\t\n\v\f\r \-][^\t\n\v\f\r ]*))",
     .mask = kValue, .groups = G1, .check = &check::command_password},
    // sshpass takes the password itself after `-p`, glued or apart.
    {.id = "sshpass-password", .family = "password",
     .pattern = R"re(\bsshpass\b[^\n]*?[ \t]-p[ \t]*)re" COMMAND_VALUE,
     .mask = kValue, .groups = G1 | G2 | G3, .check = &check::given_password},
    // The user may be left out (`-u ":…"`) and the password quoted.
    {.id = "curl-user-password", .family = "password",
     .pattern = R"re(\b(?:curl|wget)\b[^\n]*?[ \t](?:-u|--user|--http-user|--proxy-user|-U)(?:[ \t]+|=)?["']?[^\t\n\v\f\r :"'@]*:)re" COMMAND_VALUE,
     .mask = kValue, .groups = G1 | G2 | G3, .check = &check::command_password},
    // `--user name:password` of other tools (httpie's `-a`, `--auth`):
    // a user and group (`-u www-data:www-data`) are no password.
    {.id = "user-option-password", .family = "password",
     .pattern = R"re((?:^|[ \t])(?:--user|-u|--auth|-a|--basic-auth)(?:[ \t]+|=)["']?[A-Za-z0-9_.\\\-]+:)re" COMMAND_VALUE,
     .mask = kValue, .groups = G1 | G2 | G3, .check = &check::option_password},
    // A user's option, then a password's: `psexec \\host -u Administrator
    // -p …`, `docker login -u me -p …`, `sqlcmd -U sa -P …`.
    {.id = "user-then-password-options", .family = "password",
     .pattern = R"re((?i)(?:^|[ \t])(?:(?:-u|--user|--username|-user|-username|-l)(?:[ \t]+|=)|/user:|/u:)["']?[^\t\n\v\f\r "'\-][^\t\n\v\f\r "']*["']?(?:[ \t][^\n]*?)?[ \t](?:(?:-p|-pw|-pass|--pass|--password|-password)(?:[ \t]+|=)|/p:|/pass:|/password:))re" COMMAND_VALUE,
     .mask = kValue, .groups = G1 | G2 | G3, .check = &check::given_password, .allows = allows_mysql_prompt},
    // `--password …`, PowerShell's `-Password …`, keytool's `-storepass
    // …`, Windows' `/p:…`: quoted, or a value that looks random.
    {.id = "password-option", .family = "password",
     .pattern = R"re((?i)(?:^|[ \t(])(?:--?(?:[a-z]+-)?(?:pass(?:word|wd|phrase)?|storepass|keypass|srcstorepass|deststorepass)[ \t]+|/p(?:ass(?:word)?)?:))re" COMMAND_VALUE,
     .mask = kValue, .groups = G1 | G2 | G3, .check = &check::option_password, .allows = allows_mysql_prompt},
    // PowerShell's plain text made secure: the text is the password.
    {.id = "securestring-plain-text", .family = "password",
     .pattern = R"re((?i)ConvertTo-SecureString[ \t]+(?:-String[ \t]+)?(?:'([^'\n]+)'|"([^"\n]+)")[^\n]*?-AsPlainText)re",
     .mask = kValue, .groups = G1 | G2, .check = &check::given_password},
    // A credential built in code from a user and a password written out:
    // `new NetworkCredential(user, "…")`, `HTTPBasicAuth("me", "…")`,
    // requests' `auth=("me", "…")`, Go's `NewStaticCredentials(id, "…", "")`.
    {.id = "credential-constructor", .family = "password",
     .pattern = R"((?:\bnew[ \t]+(?:[A-Za-z_][A-Za-z0-9_]*\.)*[A-Za-z_][A-Za-z0-9_]*(?:Credentials?|PasswordAuthentication|AuthenticationToken|Auth)|\b(?:HTTP(?:Basic|Digest|Proxy)Auth|NewStaticCredentials(?:Provider)?|[Ss]etBasicAuth|[Bb]asicAuth|PSCredential)|\bauth[ \t]*=)[ \t]*\()",
     .mask = kValue, .check = &check::second_argument},
    // 5. Name and value pairs whose name says secret, in the syntaxes of
    // code and configuration files.
    // `NAME = value` and its kin: Make's `?=`, `::=`, `:::=`, Go's `:=`,
    // PHP's `.=`, `+=`, `||=`, `??=`; with a declared type between.
    {.id = "pair-assignment", .family = "password",
     .pattern = NAME_LEAD R"(["'`]?()" SECRET_NAME R"()["'`]?\]?(?:(?:[ \t]*:[ \t]*|[ \t]+\*?))" DECLARED_TYPE 
       R"([ \t]+|[ \t]*)(?:\?\?=|\|\|=|:::=|::=|:=|\?=|\+=|\.=|=))",
     .mask = kValue, .check = &check::pair_assigned, .form = PairForm::assignment, .name_group = 1},
    // `name: value` (YAML, properties, Ruby's `name: "…"`, prompts).
    {.id = "pair-colon", .family = "password",
     .pattern = NAME_LEAD R"(["'`]?()" SECRET_NAME R"()["'`]?[ \t]*:)",
     .mask = kValue, .check = &check::pair_colon, .form = PairForm::colon, .name_group = 1},
    // `"name" => value` (Ruby, PHP, Logstash, Perl).
    {.id = "pair-arrow", .family = "password",
     .pattern = NAME_LEAD R"([:"'`]?()" SECRET_NAME R"()["'`]?[ \t]*=>)",
     .mask = kValue, .check = &check::pair_arrow, .form = PairForm::arrow, .name_group = 1},
    // `name == "…"`, `name !== "…"`.
    {.id = "pair-comparison", .family = "password",
     .pattern = NAME_LEAD R"(["'`]?()" SECRET_NAME R"()["'`]?\]?[ \t]*(?:===?|!==?))",
     .mask = kValue, .check = &check::pair_compared, .form = PairForm::comparison, .name_group = 1},
    // `password "…"`: a directive and its quoted argument.
    {.id = "pair-spaced", .family = "password",
     .pattern = NAME_LEAD R"(()" SECRET_NAME R"()[ \t]+["'`])",
     .mask = kValue, .check = &check::pair_quoted, .form = PairForm::spaced, .name_group = 1, .allows = allows_pass_verb},
    // `secret("…")`, `setPassword("…")`, `std::string secret{"…"}`.
    {.id = "pair-call", .family = "password",
     .pattern = NAME_LEAD R"(()" SECRET_NAME R"()[ \t]*[({][ \t]*["'`])",
     .mask = kValue, .check = &check::pair_quoted, .form = PairForm::call, .name_group = 1, .allows = allows_reader_call},
    // `setProperty("NAME_TOKEN", "…")`, `headers.put("X-Api-Key", "…")`.
    {.id = "pair-argument", .family = "password",
     .pattern = R"(["'`]()" SECRET_NAME R"()["'`][ \t]*,[ \t]*["'`])",
     .mask = kValue, .check = &check::pair_quoted, .form = PairForm::argument, .name_group = 1},
    // `<nameToken>…</nameToken>`.
    {.id = "pair-xml-element", .family = "password",
     .pattern = R"(<()" XML_SECRET_NAME R"()(?:[ \t][^<>\n]*)?>[ \t]*(?:\r?\n[ \t]*)?([^<>\r\n]+?)[ \t]*(?:\r?\n[ \t]*)?</([A-Za-z0-9_.:\-]+)>)",
     .mask = kValue, .groups = G2, .check = &check::pair_tagged, .form = PairForm::element, .name_group = 1, .spans_lines = true},
    // `<add key="ClearTextPassword" value="…" />` (NuGet, .NET settings).
    {.id = "pair-xml-key-value", .family = "password",
     .pattern = R"(\b(?:key|name)[ \t]*=[ \t]*["']()" XML_SECRET_NAME R"()["'][ \t]+value[ \t]*=[ \t]*["']([^"'\n]*)["'])",
     .mask = kValue, .groups = G2, .check = &check::pair_tagged, .form = PairForm::keyed, .name_group = 1},
    // The values of a Kubernetes Secret's `data:` (or `stringData:`), its
    // `kind: Secret` before or after them in the same document.
    {.id = "kubernetes-secret-data", .family = "password",
     .pattern = R"((?m)(?:^[ \t\-]*kind:[ \t]*["']?Secret["']?[ \t]*\r?\n)" YAML_LINES 
       R"([ \t]*(?:data|stringData):[ \t]*\r?\n()" SECRET_DATA_BLOCK R"()|^[ \t]*(?:data|stringData):[ \t]*\r?\n()" 
       SECRET_DATA_BLOCK R"())" YAML_LINES R"([ \t\-]*kind:[ \t]*["']?Secret\b))",
     .mask = kValue, .check = &check::secret_data, .spans_lines = true},
    // 6. A random value that prose introduces as a secret.
    // A password that a sentence gives in quotes, whatever its shape: "the
    // password is 'centipede'", "set the password to "team10"".
    {.id = "password-in-sentence", .family = "secret in prose",
     .pattern = R"re((?i)\b(?:password|passphrase|passcode|passwd)\b(?:[ \t]+[A-Za-z][A-Za-z']*){0,5}?[ \t]+(?:is|was|to|be|reads|equals|of)[ \t]*[:=]?[ \t]+(?:'([^'\n]+)'|"([^"\n]+)"|`([^`\n]+)`|“([^”\n]+)”))re",
     .mask = kValue, .groups = G1 | G2 | G3 | G4, .check = &check::given_password},
    {.id = "secret-in-prose", .family = "secret in prose",
     .pattern = R"((?i)\b(?:password|passwd|passphrase|passcode|token|secret|api[ _\-]?key|access[ _\-]?key|private[ _\-]?key|credentials?)\b(?:[ \t]+[A-Za-z][A-Za-z0-9]*){0,5}?(?:[ \t]+(?:is|was|are)[ \t]+|[ \t]*[:=][ \t]*|[ \t]+-[ \t]+)["'`]?([^\t\n\v\f\r "'`<>]{8,256}))",
     .mask = kValue, .groups = G1, .check = &check::prose},
    {.id = "secret-after-word", .family = "secret in prose",
     .pattern = R"((?i)(?:\b|_)(?:password|passwd|passphrase|token|secret|api[ _\-]?key|access[ _\-]?key)[ \t]+["'`]?([^\t\n\v\f\r "'`<>]{16,256}))",
     .mask = kValue, .groups = G1, .check = &check::after_word},
};

#undef SECRET_NAME
#undef XML_SECRET_NAME
#undef NAME_LEAD
#undef DECLARED_TYPE
#undef COMMAND_VALUE
#undef YAML_LINES
#undef SECRET_DATA_BLOCK

}  // namespace

std::span<const SecretRule> secret_rules() { return kRules; }

}  // namespace penlore
