#include "utils/secret_rules.h"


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

using enum Check;
using enum PairForm;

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

// Applied in this order. Character classes are spelled out in ASCII so that
// "white space" means the ASCII set whatever the engine's defaults. A token
// is bounded by `\b` where its alphabet allows; where it may end in '-' (no
// word character), by nothing, or by a group around the token.
const SecretRule kRules[] = {
    // 1. Private keys, whole blocks first.
    {"private-key-block",
     "private key",
     R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----(?s:.*?)(?:-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|\z))",
     kKey, 0, key_block, none, 0, 0, true},
    {"ssh2-private-key",
     "private key",
     R"(---- BEGIN SSH2 [A-Z0-9 ]*PRIVATE KEY ----(?s:.*?)(?:---- END SSH2 [A-Z0-9 ]*PRIVATE KEY ----|\z))",
     kKey, 0, key_block, none, 0, 0, true},
    {"putty-private-key",
     "private key",
     R"(PuTTY-User-Key-File-[0-9]+:(?s:.*?)Private-Lines:[ \t]*[0-9]+(?s:.*?)(?:Private-MAC:[ \t]*[0-9A-Fa-f]*|\z))",
     kKey, 0, shape, none, 0, 0, true},
    {"age-secret-key", "private key", R"(AGE-SECRET-KEY-1[0-9A-Z]{50,})", kKey, 0, token},

    // The seven forms git's messages have always had masked, with their
    // fixed texts.
    {"ai-secret-key", "token", R"(sk-([A-Za-z0-9]{20,}))", kApiKey, 0, legacy_token, none, 0, 1},
    // Classic tokens are 40 characters; a longer run is one token too, and
    // none of it may stay visible.
    {"github-classic-token", "token", R"(ghp_([A-Za-z0-9]{36,}))", kGitHub, 0, legacy_token, none, 0, 1},
    {"github-fine-grained-token", "token", R"(github_pat_([A-Za-z0-9_]{20,}))", kGitHub, 0, legacy_token,
     none, 0, 1},
    {"gitlab-personal-token", "token", R"(glpat-([A-Za-z0-9_\-]{20,}))", kGitLab, 0, legacy_token, none,
     0, 1},
    {"https-user-password", "connection string", R"(https://([^/\t\n\v\f\r :@]+):([^@\t\n\v\f\r ]+)@)",
     kValue, G1 | G2, url_password},
    {"https-user", "connection string", R"(https://([^/\t\n\v\f\r :@]+)@)", kValue, G1, url_user},
    // The key keeps its own letter case; only the value is masked.
    {"query-secret", "password", R"((?i)(?:access_token|token|password)=([^&\t\n\v\f\r ]+))", kValue,
     G1, legacy_pair},

    // Key material in configuration files.
    {"wireguard-key", "private key",
     R"((?i)\b(?:Private|Preshared)Key[ \t]*=[ \t]*([A-Za-z0-9+/]{42,43}=))", kValue, G1, token},
    {"kubeconfig-client-key", "private key", R"(\bclient-key-data:[ \t]*["']?([A-Za-z0-9+/=]{16,}))",
     kValue, G1, token},
    // A key's base64 body without its armour: PKCS#1 and PKCS#8 (a DER
    // sequence whose first member is the version 0), SEC1 EC keys, Ed25519
    // in PKCS#8, and the OpenSSH container's magic.
    {"private-key-body", "private key",
     R"((?:\bMII[A-Za-z0-9+/]{3}IBA[AD]|\bMHcCAQEE|\bMC4CAQAwBQYDK2Vw|\bb3BlbnNzaC1rZXktdjE)[A-Za-z0-9+/=\r\n]{40,})",
     kKey, 0, shape, none, 0, 0, true},

    // 3. Credentials in URLs of the other schemes git and servers print, in
    // any letter case. A user name alone is masked for HTTP (it is often the
    // token); for SSH it is the account, such as git@.
    {"git-url-user-password", "connection string",
     R"((?i)\b(?:https?|ssh|git\+ssh|ssh\+git|ftps?)://([^/\t\n\v\f\r :@]+):([^@\t\n\v\f\r ]+)@)",
     kValue, G1 | G2, url_password},
    {"http-url-user", "connection string", R"((?i)\bhttps?://([^/\t\n\v\f\r :@]+)@)", kValue, G1,
     url_user},

    // 2. Provider tokens.
    // GitHub OAuth, user-to-server, server-to-server and refresh tokens, and
    // classic tokens of other lengths.
    {"github-token", "token", R"(gh[pousr]_([A-Za-z0-9]{16,}))", kGitHub, 0, generated, none, 0, 1},
    // Project, service-account, admin and Anthropic keys carry hyphens after
    // the prefix.
    {"ai-project-key", "token", R"(\bsk-(?:proj|svcacct|admin|ant)-([A-Za-z0-9_\-]{20,}))", kApiKey, 0,
     generated, none, 0, 1},
    {"aws-access-key-id", "token", R"(\b(?:AKIA|ASIA)[0-9A-Z]{16}\b)", kAws, 0, token},
    {"aws-secret-access-key", "token",
     R"re((?i)(?:aws_?secret_?(?:access_?)?key|secret_?access_?key)["']?[ \t]*[:=][ \t]*["']?([A-Za-z0-9/+]{40,}))re",
     kValue, G1, token},
    // Bot, user, workspace, refresh and legacy tokens: the type letter, then
    // the team's number.
    {"slack-token", "token", R"(\bxox[aboprs]-([0-9]+-[A-Za-z0-9\-]{8,}))", kSlack, 0, token},
    // HTTP authorization headers, and bearer tokens printed without one (a
    // token holds a digit, a word of prose does not). A value that starts
    // with '*' is already masked.
    {"authorization-header", "token",
     R"((?i)authorization:[ \t]*(?:bearer|basic|token|digest|negotiate|apikey)[ \t]+([^\t\n\v\f\r *][^\t\n\v\f\r ]*))",
     kValue, G1, value},
    {"bearer-token", "token",
     R"(\b[Bb]earer[ \t]+((?:[A-Za-z0-9\-._~+/]{7,}[0-9][A-Za-z0-9\-._~+/]*|[A-Za-z\-._~+/]*[0-9][A-Za-z0-9\-._~+/]{7,})=*))",
     kValue, G1, value},
    // JSON string values of secret keys.
    {"json-secret-value", "password",
     R"re((?i)"[A-Za-z0-9_\-]*(?:token|password|passwd|secret|authorization|api_?key)"[ \t]*:[ \t]*"((?:[^"\\\n]|\\.)+)")re",
     kValue, G1, legacy_pair},
    // `password: value`, quoted or not, in YAML, prompts and logs (a JSON
    // key's colon follows a quote and is left to the rule above). What stands
    // after a closing quote up to the next blank goes too, so that masking
    // the result again finds the same value.
    {"password-colon", "password",
     R"re((?i)(?:password|passwd|passphrase)[ \t]*:[ \t]*((?:"[^"\n]*"|'[^'\n]*'|[^\t\n\v\f\r "'])[^\t\n\v\f\r ]*)(?:[ \t]+([A-Za-z]+)\b)?)re",
     kValue, G1, colon_value},
    // A user and password in a URL of any scheme (database, message broker,
    // cache and other service addresses); the user may be empty
    // ("redis://:pw@host"). A password cannot hold '/', '?' or '#' unencoded,
    // so "scheme://host:port/path@x" is no credential.
    {"url-user-password", "connection string",
     R"((?i)\b[a-z][a-z0-9+.\-]*://([^/?#\t\n\v\f\r :@]*):([^/?#@\t\n\v\f\r ]+)@)", kValue, G1 | G2,
     url_password},
    {"google-api-key", "token", R"(\bAIza([0-9A-Za-z_\-]{35,}))", "***GOOGLE_API_KEY***", 0, generated,
     none, 0, 1},
    // The other AWS key id prefixes: users, roles, groups, certificates.
    {"aws-key-id", "token",
     R"(\b(?:A3T[A-Z0-9]|ABIA|ACCA|AGPA|AIDA|AIPA|ANPA|ANVA|APKA|AROA)[A-Z0-9]{16}\b)", kAws, 0, token},
    // AWS session tokens (STS), by the start every one of them shares.
    {"aws-session-token", "token", R"(\b(?:FwoGZXIvYXdzE|IQoJb3JpZ2luX2Vj)[A-Za-z0-9+/=]{60,})", kSecret,
     0, token},
    // Slack app-level and refresh tokens, and incoming webhooks (the path is
    // the secret); Discord and Teams webhooks alike.
    {"slack-app-token", "token", R"(\bxapp-[0-9]+-([A-Za-z0-9\-]{10,}))", kSlack, 0, generated, none,
     0, 1},
    {"slack-refresh-token", "token", R"(\bxoxe(?:\.xox[a-z])?-[0-9]+-([A-Za-z0-9\-]{10,}))", kSlack, 0,
     generated, none, 0, 1},
    {"slack-webhook", "token",
     R"(hooks\.slack\.com/((?:services|workflows|triggers)/[A-Za-z0-9_/\-]{16,}))", kValue, G1, token},
    {"discord-webhook", "token",
     R"((?i)discord(?:app)?\.com/api/webhooks/([0-9]{5,}/[A-Za-z0-9_\-]{30,}))", kValue, G1, token},
    {"teams-webhook", "token", R"((?i)\.webhook\.office\.com/(webhookb2/[^\t\n\v\f\r "'<>]+))", kValue,
     G1, token},
    {"outlook-webhook", "token", R"((?i)\boutlook\.office(?:365)?\.com/(webhook/[^\t\n\v\f\r "'<>]+))",
     kValue, G1, token},
    // Stripe secret, restricted and webhook keys (publishable keys are public).
    {"stripe-secret-key", "token", R"(\b(?:sk|rk)_(?:live|test|prod)_([A-Za-z0-9]{10,}))", kStripe, 0,
     generated, none, 0, 1},
    {"stripe-webhook-secret", "token", R"(\bwhsec_([A-Za-z0-9]{24,}))", kStripe, 0, generated, none, 0,
     1},
    {"npm-token", "token", R"(\bnpm_([A-Za-z0-9]{36,}))", "***NPM_TOKEN***", 0, generated, none, 0, 1},
    // GitLab's other token kinds (deploy, runner, trigger, feed, OAuth ...)
    // and runner registration tokens.
    {"gitlab-token", "token",
     R"(\bgl(?:dt|rt|ptt|ft|imt|cbt|oas|soat|agent|ffct|sa)-([A-Za-z0-9_\-]{20,}))", kGitLab, 0,
     generated, none, 0, 1},
    {"gitlab-runner-registration-token", "token", R"(\bGR1348941([A-Za-z0-9_\-]{20,}))", kGitLab, 0,
     generated, none, 0, 1},
    // AI providers: OpenRouter ("sk-or-v1-"), Hugging Face (user and
    // organization tokens), Groq, xAI, Replicate, Perplexity, ElevenLabs.
    {"openrouter-key", "token", R"(\bsk-or-v[0-9]+-[A-Za-z0-9]{32,})", kApiKey, 0, token},
    {"huggingface-token", "token", R"(\bhf_([A-Za-z0-9]{30,}))", kApiKey, 0, generated, none, 0, 1},
    {"huggingface-org-token", "token", R"(\bapi_org_([A-Za-z0-9]{34})\b)", kApiKey, 0, generated,
     none, 0, 1},
    {"groq-key", "token", R"(\bgsk_([A-Za-z0-9]{40,}))", kApiKey, 0, generated, none, 0, 1},
    {"xai-key", "token", R"(\bxai-([A-Za-z0-9]{40,}))", kApiKey, 0, generated, none, 0, 1},
    {"replicate-token", "token", R"(\br8_([A-Za-z0-9]{30,}))", kApiKey, 0, generated, none, 0, 1},
    {"perplexity-key", "token", R"(\bpplx-([A-Za-z0-9]{40,}))", kApiKey, 0, generated, none, 0, 1},
    {"elevenlabs-key", "token", R"(\bsk_[a-f0-9]{48}\b)", kApiKey, 0, token},
    // Amazon Bedrock API keys: long-term ("ABSK", base64 of the service's
    // name) and short-term.
    {"bedrock-api-key", "token",
     R"(\b(?:ABSK|bedrock-api-key-)([A-Za-z0-9+/]{40,}={0,2}))", kApiKey, 0, generated, none, 0, 1},
    // JSON Web Tokens: a header and a payload that are both JSON objects in
    // base64url ("eyJ" is '{"'), then the signature (empty for "none").
    {"json-web-token", "token", R"(\beyJ[A-Za-z0-9_\-]{5,}\.eyJ[A-Za-z0-9_\-]{5,}\.[A-Za-z0-9_\-]*)",
     "***JWT***", 0, token},
    // Google OAuth client secrets, access and refresh tokens.
    {"google-oauth-client-secret", "token", R"(\bGOCSPX-([A-Za-z0-9_\-]{20,}))", kSecret, 0, generated,
     none, 0, 1},
    {"google-access-token", "token", R"(\bya29\.([A-Za-z0-9_\-]{20,}))", kSecret, 0, generated, none,
     0, 1},
    {"google-refresh-token", "token", R"((?:^|[^A-Za-z0-9/])(1//0[A-Za-z0-9_\-]{30,}))", kSecret, G1,
     token},
    // Azure: storage account and service bus keys in connection strings,
    // SAS signatures in URLs, client secrets ("…8Q~…").
    {"azure-connection-key", "connection string",
     R"((?i)\b(?:AccountKey|SharedAccessKey|SharedAccessSignature|SharedSecret)[ \t]*=[ \t]*([^;\t\n\v\f\r "']+))",
     kValue, G1, value},
    {"azure-sas-signature", "connection string", R"([?&]sig=([A-Za-z0-9%+/=_\-]{16,}))", kValue, G1,
     token},
    {"azure-client-secret", "token",
     R"((?:^|[^A-Za-z0-9_~.\-])([A-Za-z0-9_~.\-]{3}[0-9]Q~[A-Za-z0-9_~.\-]{31,34})(?:$|[^A-Za-z0-9_~.\-]))",
     kSecret, G1, token},
    // Alibaba Cloud key ids, with the secret that follows on the same line;
    // Tencent Cloud secret ids.
    {"alibaba-access-key", "token", R"(\bLTAI[A-Za-z0-9]{12,24}\b(?:[ \t,;:=|/]+[A-Za-z0-9]{30}\b)?)",
     kSecret, 0, token},
    {"tencent-secret-id", "token", R"(\bAKID([A-Za-z0-9]{32})\b)", kSecret, 0, generated, none, 0, 1},
    {"digitalocean-token", "token", R"(\bdo[por]_v1_[a-f0-9]{64}\b)", kSecret, 0, token},
    {"vault-token", "token", R"(\bhv[sbr]\.([A-Za-z0-9_\-]{24,}))", kSecret, 0, generated, none, 0, 1},
    // Discord bot tokens: the bot's id in base64 (a digit's code in base64
    // starts M, N or O), a time stamp, an HMAC; newer ones end in '-' or '_'.
    {"discord-bot-token", "token",
     R"((?:^|[^A-Za-z0-9_\-.])([MNO][A-Za-z0-9_\-]{23,27}\.[A-Za-z0-9_\-]{6}\.([A-Za-z0-9_\-]{27,40}))(?:$|[^A-Za-z0-9_\-.]))",
     kSecret, G1, generated, none, 0, 2},
    // Telegram bot tokens: the bot's id (8 to 10 digits), a colon, 35
    // characters starting "AA"; also inside an API address (".../bot<id>:…").
    {"telegram-bot-token", "token",
     R"((?:^|[^A-Za-z0-9]|bot)([0-9]{8,10}:AA[A-Za-z0-9_\-]{32,34})(?:$|[^A-Za-z0-9_\-]))", kSecret,
     G1, token},
    {"sendgrid-key", "token", R"(\bSG\.[A-Za-z0-9_\-=]{16,32}\.[A-Za-z0-9_\-=]{30,50})", kSecret, 0,
     token},
    {"bitbucket-token", "token", R"(\bATBB([A-Za-z0-9_=.\-]{24,}))", kSecret, 0, generated, none, 0, 1},
    {"atlassian-token", "token", R"(\bATATT3([A-Za-z0-9_=.\-]{60,}))", kSecret, 0, generated, none, 0,
     1},
    {"pypi-token", "token", R"(\bpypi-AgE[A-Za-z0-9_\-]{50,})", kSecret, 0, token},
    {"docker-hub-token", "token", R"(\bdckr_(?:pat|oat)_([A-Za-z0-9_\-]{20,}))", kSecret, 0, generated,
     none, 0, 1},
    // More services with prefixed keys.
    {"shopify-token", "token", R"(\bshp(?:at|ca|pa|ss)_[a-fA-F0-9]{32}\b)", kSecret, 0, token},
    {"linear-key", "token", R"(\blin_api_([A-Za-z0-9]{40})\b)", kSecret, 0, generated, none, 0, 1},
    // Notion integration tokens, new ("ntn_") and older ("secret_").
    {"notion-token", "token", R"(\b(?:ntn_([A-Za-z0-9]{40,})|secret_([A-Za-z0-9]{43})\b))", kSecret, 0,
     generated, none, 0, 1},
    {"postman-key", "token", R"(\bPMAK-[a-f0-9]{24}-[a-f0-9]{34}\b)", kSecret, 0, token},
    {"doppler-token", "token", R"(\bdp\.(?:pt|st|sa|ct|scim|audit)\.([A-Za-z0-9]{40,}))", kSecret, 0,
     generated, none, 0, 1},
    {"sentry-org-token", "token", R"(\bsntrys_[A-Za-z0-9_=+/]{50,})", kSecret, 0, token},
    {"sentry-user-token", "token", R"(\bsntryu_[a-f0-9]{64}\b)", kSecret, 0, token},
    {"grafana-service-account-token", "token", R"(\bglsa_[A-Za-z0-9]{32}_[a-f0-9]{8}\b)", kSecret, 0,
     token},
    {"grafana-cloud-token", "token", R"(\bglc_([A-Za-z0-9+/=_\-]{32,}))", kSecret, 0, generated, none,
     0, 1},
    // Grafana API keys: base64 of '{"k":"'.
    {"grafana-api-key", "token", R"(\beyJrIjoi[A-Za-z0-9+/]{32,}={0,2})", kSecret, 0, token},
    {"newrelic-user-key", "token", R"(\bNRAK-[A-Z0-9]{27}\b)", kSecret, 0, token},
    {"databricks-token", "token", R"(\bdapi[a-f0-9]{32}(?:-[0-9])?\b)", kSecret, 0, token},
    {"supabase-token", "token", R"(\b(?:sbp_[a-f0-9]{40}\b|sb_secret_([A-Za-z0-9_\-]{20,})))", kSecret,
     0, token},
    {"figma-token", "token", R"(\bfigd_([A-Za-z0-9_\-]{40,}))", kSecret, 0, generated, none, 0, 1},
    {"terraform-cloud-token", "token", R"(\b[A-Za-z0-9]{14}\.atlasv1\.([A-Za-z0-9_\-]{60,}))", kSecret,
     0, generated, none, 0, 1},
    {"mailgun-key", "token", R"(\bkey-[0-9a-f]{32}\b)", kSecret, 0, token},
    {"mailchimp-key", "token", R"(\b[0-9a-f]{32}-us[0-9]{1,2}\b)", kSecret, 0, token},
    {"planetscale-token", "token", R"(\bpscale_(?:pw|tkn|oauth|otkn)_([A-Za-z0-9_\-.=]{32,64}))",
     kSecret, 0, generated, none, 0, 1},
    {"sourcegraph-token", "token", R"(\bsgp_(?:[a-fA-F0-9]{16}_|local_)?[a-fA-F0-9]{40}\b)", kSecret, 0,
     token},
    // Fly.io organisation tokens and macaroons ("FlyV1 fm2_…").
    {"flyio-token", "token", R"(\b(?:fo1_|fm[12][ar]?_)([A-Za-z0-9+/=_\-]{40,}))", kSecret, 0,
     generated, none, 0, 1},
    // Harness personal and service account tokens: account, token id, secret.
    {"harness-token", "token",
     R"(\b(?:pat|sat)\.[A-Za-z0-9_\-]{22}\.[A-Za-z0-9]{24}\.([A-Za-z0-9]{20})\b)", kSecret, 0, generated,
     none, 0, 1},
    {"heroku-token", "token", R"(\bHRKU-AA([A-Za-z0-9_\-]{50,60}))", kSecret, 0, generated, none, 0, 1},
    // 1Password account secret keys and service account tokens.
    {"onepassword-secret-key", "token",
     R"(\bA3-[A-Z0-9]{6}-(?:[A-Z0-9]{6}-)?[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5}\b)", kSecret,
     0, token},
    {"onepassword-service-token", "token", R"(\bops_eyJ[A-Za-z0-9+/=_\-]{100,})", kSecret, 0, token},
    {"pulumi-token", "token", R"(\bpul-[a-f0-9]{40}\b)", kSecret, 0, token},
    {"rubygems-key", "token", R"(\brubygems_[a-f0-9]{48}\b)", kSecret, 0, token},
    {"scalingo-token", "token", R"(\btk-us-([A-Za-z0-9_\-]{48}))", kSecret, 0, generated, none, 0, 1},
    // Brevo (Sendinblue) API and SMTP keys.
    {"brevo-key", "token", R"(\bx(?:keysib|smtpsib)-[a-f0-9]{64}-[A-Za-z0-9]{16}\b)", kSecret, 0,
     token},
    // Square access tokens and application secrets (application ids, sq0idp,
    // are public).
    {"square-token", "token", R"(\bsq0(?:atp|csp)-([A-Za-z0-9_\-]{22,43}))", kSecret, 0, generated,
     none, 0, 1},
    // Twilio API key SIDs (account SIDs, "AC…", name the account).
    {"twilio-api-key", "token", R"(\bSK[0-9a-f]{32}\b)", kSecret, 0, token},
    {"dynatrace-token", "token", R"(\bdt0[a-z][0-9]{2}\.[A-Z0-9]{24}\.[A-Z0-9]{64}\b)", kSecret, 0,
     token},
    // Flutterwave secret and encryption keys (FLWPUBK, the public key, not).
    {"flutterwave-key", "token", R"(\bFLWSECK(?:_TEST)?[\-_]?[A-Za-z0-9]{12,64}(?:-X)?\b)", kSecret, 0,
     token},
    {"clojars-token", "token", R"(\bCLOJARS_[a-z0-9]{60}\b)", kSecret, 0, token},
    {"cloudflare-origin-ca-key", "token", R"(\bv1\.0-[a-f0-9]{24}-[a-f0-9]{146}\b)", kSecret, 0, token},
    {"openshift-token", "token", R"(\bsha256~([A-Za-z0-9_\-]{43}))", kSecret, 0, generated, none, 0, 1},
    {"infracost-key", "token", R"(\bico-([A-Za-z0-9]{32})\b)", kSecret, 0, generated, none, 0, 1},
    {"airtable-token", "token", R"(\bpat[A-Za-z0-9]{14}\.[a-f0-9]{64}\b)", kSecret, 0, token},
    {"netlify-token", "token", R"(\bnfp_([A-Za-z0-9]{36})\b)", kSecret, 0, generated, none, 0, 1},
    {"render-key", "token", R"(\brnd_([A-Za-z0-9]{32})\b)", kSecret, 0, generated, none, 0, 1},
    {"tailscale-key", "token",
     R"(\btskey-(?:api|auth|client|scim|webhook)-[A-Za-z0-9]{6,}-([A-Za-z0-9]{20,}))", kSecret, 0,
     generated, none, 0, 1},
    {"mapbox-secret-token", "token", R"(\bsk\.eyJ[A-Za-z0-9_\-]{20,}\.[A-Za-z0-9_\-]{20,})", kSecret, 0,
     token},
    {"contentful-token", "token", R"(\bCFPAT-([A-Za-z0-9_\-]{43}))", kSecret, 0, generated, none, 0, 1},
    {"typeform-token", "token", R"(\btfp_([A-Za-z0-9_\-]{40,}))", kSecret, 0, generated, none, 0, 1},
    {"shippo-token", "token", R"(\bshippo_(?:live|test)_[a-f0-9]{40}\b)", kSecret, 0, token},
    {"adafruit-key", "token", R"(\baio_([A-Za-z0-9]{28})\b)", kSecret, 0, generated, none, 0, 1},
    {"prefect-key", "token", R"(\bpnu_([A-Za-z0-9]{36})\b)", kSecret, 0, generated, none, 0, 1},
    {"readme-key", "token", R"(\brdme_[a-z0-9]{70}\b)", kSecret, 0, token},
    {"frameio-token", "token", R"(\bfio-u-([A-Za-z0-9_\-=]{64}))", kSecret, 0, generated, none, 0, 1},
    {"duffel-token", "token", R"(\bduffel_(?:test|live)_([A-Za-z0-9_\-=]{43}))", kSecret, 0, generated,
     none, 0, 1},
    {"easypost-key", "token", R"(\bEZ[AT]K([A-Za-z0-9]{54})\b)", kSecret, 0, generated, none, 0, 1},
    {"langsmith-key", "token", R"(\blsv2_(?:pt|sk)_[a-f0-9]{32}_[a-f0-9]{10}\b)", kSecret, 0, token},
    // JFrog API keys and reference tokens (base64 of "reftkn:01:").
    {"jfrog-token", "token", R"(\b(?:AKCp([A-Za-z0-9]{69})\b|cmVmdGtuOjAxOj([A-Za-z0-9]{40,})))",
     kSecret, 0, generated, none, 0, 1},
    {"nuget-api-key", "token", R"(\boy2[a-z0-9]{43}\b)", kSecret, 0, token},
    {"octopus-deploy-key", "token", R"(\bAPI-([A-Z0-9]{26})\b)", kSecret, 0, generated, none, 0, 1},
    {"buildkite-token", "token", R"(\bbkua_[a-f0-9]{40}\b)", kSecret, 0, token},
    {"circleci-token", "token", R"(\bCCIPAT_[A-Za-z0-9]{22}_[a-f0-9]{40}\b)", kSecret, 0, token},
    {"sonarqube-token", "token", R"(\bsq[pua]_[a-f0-9]{40}\b)", kSecret, 0, token},
    {"deno-deploy-token", "token", R"(\bddp_([A-Za-z0-9]{36})\b)", kSecret, 0, generated, none, 0, 1},
    {"firebase-messaging-key", "token", R"(\bAAAA[A-Za-z0-9_\-]{7}:APA91b[A-Za-z0-9_\-]{130,})",
     kSecret, 0, token},
    {"braintree-token", "token", R"(\baccess_token\$production\$[a-z0-9]{16}\$[a-f0-9]{32}\b)", kSecret,
     0, token},
    {"plaid-token", "token",
     R"(\baccess-(?:sandbox|development|production)-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)",
     kSecret, 0, token},
    // LaunchDarkly API access tokens and server-side SDK keys.
    {"launchdarkly-key", "token",
     R"(\b(?:api|sdk)-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)", kSecret, 0,
     token},
    {"mailersend-token", "token", R"(\bmlsn\.[a-f0-9]{64}\b)", kSecret, 0, token},
    // Dropbox short-lived access tokens.
    {"dropbox-token", "token", R"(\bsl\.(?:u\.)?([A-Za-z0-9_\-]{130,}))", kSecret, 0, generated, none,
     0, 1},
    // Salesforce session ids: the organisation's id ("00D…"), '!', the
    // session.
    {"salesforce-session-id", "token", R"(\b00D[A-Za-z0-9]{12,15}!([A-Za-z0-9._]{40,}))", kSecret, 0,
     token_shape, none, 0, 1},
    // Any provider's token by its shape, with no table of prefixes: a short
    // prefix joined by '_', '-' or '.' to a long generated body
    // (looks_generated_body), not inside a path, an address or a longer
    // dotted name, and not a digest in its integrity form (`sha512-…` of a
    // lock file or a script tag: is_integrity_digest).
    {"token-shaped-word", "token",
     R"((?:^|[^A-Za-z0-9_./@\-+$%])([A-Za-z][A-Za-z0-9]{0,9}[_.\-]([A-Za-z0-9_.\-]{16,}={0,2})))", kSecret,
     G1, token_shape, none, 0, 2},

    // 4. Credential files: .netrc (one line or several), .pgpass, Docker's
    // "auths".
    {"netrc-password", "credential file",
     R"((?i)(?:\bmachine[ \t\r\n]+[^\t\n\v\f\r ]+|(?m:^)[ \t]*default)(?:[ \t\r\n]+(?:login|account|port)[ \t\r\n]+[^\t\n\v\f\r ]+)*[ \t\r\n]+password[ \t\r\n]+([^\t\n\v\f\r ]+))",
     kValue, G1, url_password, none, 0, 0, true},
    {"pgpass-line", "credential file",
     R"((?m)^(?:\*|[A-Za-z0-9.\-_\[\]]*[A-Za-z.\[][A-Za-z0-9.\-_\[\]]*):(?:[0-9]{1,5}|\*):[^:\t\n\v\f\r ]+:[^:\t\n\v\f\r ]+:([^\t\n\v\f\r ]+)[ \t\r]*$)",
     kValue, G1, url_password},
    {"docker-config-auth", "credential file", R"re("auth"[ \t]*:[ \t]*"([A-Za-z0-9+/=]{8,})")re", kValue,
     G1, token},
    // Password hashes in their crypt forms (shadow files, htpasswd, seeds):
    // MD5, bcrypt, SHA-256/512, yescrypt, scrypt, Argon2, PBKDF2; Django's
    // and LDAP's forms. The hash is the last part.
    {"password-hash", "password",
     R"((?:\$(?:1|2[abxy]?|5|6|7|y|gy|apr1|md5|sha1|argon2(?:id|i|d)|scrypt|pbkdf2(?:-sha(?:1|256|512))?)|\b(?:pbkdf2_sha(?:1|256)|argon2|bcrypt(?:_sha256)?|scrypt|sha1|md5))\$(?:[A-Za-z0-9=,./+\-]*\$){1,4}([./A-Za-z0-9+]{20,}={0,2}))",
     kSecret, 0, password_hash, none, 0, 1},
    {"ldap-password-hash", "password",
     R"((?i)\{(?:SSHA|SHA|SMD5|MD5|CRYPT|SSHA256|SSHA512|SHA256|SHA512|PBKDF2(?:-SHA(?:1|256|512))?)\}([A-Za-z0-9+/=.$]{20,}))",
     kSecret, 0, password_hash, none, 0, 1},
    // Passwords given on a command line.
    {"mysql-password-option", "password",
     R"(\b(?:mysql|mysqldump|mysqladmin|mariadb)\b[^\n]*?[ \t]-p([^\t\n\v\f\r \-][^\t\n\v\f\r ]*))",
     kValue, G1, command_password},
    // sshpass takes the password itself after `-p`, glued or apart.
    {"sshpass-password", "password", R"re(\bsshpass\b[^\n]*?[ \t]-p[ \t]*)re" COMMAND_VALUE, kValue,
     G1 | G2 | G3, given_password},
    // The user may be left out (`-u ":…"`) and the password quoted.
    {"curl-user-password", "password",
     R"re(\b(?:curl|wget)\b[^\n]*?[ \t](?:-u|--user|--http-user|--proxy-user|-U)(?:[ \t]+|=)?["']?[^\t\n\v\f\r :"'@]*:)re" COMMAND_VALUE,
     kValue, G1 | G2 | G3, command_password},
    // `--user name:password` of other tools (httpie's `-a`, `--auth`):
    // a user and group (`-u www-data:www-data`) are no password.
    {"user-option-password", "password",
     R"re((?:^|[ \t])(?:--user|-u|--auth|-a|--basic-auth)(?:[ \t]+|=)["']?[A-Za-z0-9_.\\\-]+:)re" COMMAND_VALUE,
     kValue, G1 | G2 | G3, option_password},
    // A user's option, then a password's: `psexec \\host -u Administrator
    // -p …`, `docker login -u me -p …`, `sqlcmd -U sa -P …`.
    {"user-then-password-options", "password",
     R"re((?i)(?:^|[ \t])(?:(?:-u|--user|--username|-user|-username|-l)(?:[ \t]+|=)|/user:|/u:)["']?[^\t\n\v\f\r "'\-][^\t\n\v\f\r "']*["']?(?:[ \t][^\n]*?)?[ \t](?:(?:-p|-pw|-pass|--pass|--password|-password)(?:[ \t]+|=)|/p:|/pass:|/password:))re" COMMAND_VALUE,
     kValue, G1 | G2 | G3, given_password},
    // `--password …`, PowerShell's `-Password …`, keytool's `-storepass
    // …`, Windows' `/p:…`: quoted, or a value that looks random.
    {"password-option", "password",
     R"re((?i)(?:^|[ \t(])(?:--?(?:[a-z]+-)?(?:pass(?:word|wd|phrase)?|storepass|keypass|srcstorepass|deststorepass)[ \t]+|/p(?:ass(?:word)?)?:))re" COMMAND_VALUE,
     kValue, G1 | G2 | G3, option_password},
    // PowerShell's plain text made secure: the text is the password.
    {"securestring-plain-text", "password",
     R"re((?i)ConvertTo-SecureString[ \t]+(?:-String[ \t]+)?(?:'([^'\n]+)'|"([^"\n]+)")[^\n]*?-AsPlainText)re",
     kValue, G1 | G2, given_password},
    // A credential built in code from a user and a password written out:
    // `new NetworkCredential(user, "…")`, `HTTPBasicAuth("me", "…")`,
    // requests' `auth=("me", "…")`, Go's `NewStaticCredentials(id, "…", "")`.
    {"credential-constructor", "password",
     R"((?:\bnew[ \t]+(?:[A-Za-z_][A-Za-z0-9_]*\.)*[A-Za-z_][A-Za-z0-9_]*(?:Credentials?|PasswordAuthentication|AuthenticationToken|Auth)|\b(?:HTTP(?:Basic|Digest|Proxy)Auth|NewStaticCredentials(?:Provider)?|[Ss]etBasicAuth|[Bb]asicAuth|PSCredential)|\bauth[ \t]*=)[ \t]*\()",
     kValue, 0, credential_call},

    // 5. Name and value pairs whose name says secret, in the syntaxes of
    // code and configuration files.
    // `NAME = value` and its kin: Make's `?=`, `::=`, `:::=`, Go's `:=`,
    // PHP's `.=`, `+=`, `||=`, `??=`; with a declared type between.
    {"pair-assignment", "password",
     NAME_LEAD R"(["'`]?()" SECRET_NAME R"()["'`]?\]?(?:(?:[ \t]*:[ \t]*|[ \t]+\*?))" DECLARED_TYPE
               R"([ \t]+|[ \t]*)(?:\?\?=|\|\|=|:::=|::=|:=|\?=|\+=|\.=|=))",
     kValue, 0, pair, assignment, 1},
    // `name: value` (YAML, properties, Ruby's `name: "…"`, prompts).
    {"pair-colon", "password", NAME_LEAD R"(["'`]?()" SECRET_NAME R"()["'`]?[ \t]*:)", kValue, 0, pair,
     colon, 1},
    // `"name" => value` (Ruby, PHP, Logstash, Perl).
    {"pair-arrow", "password", NAME_LEAD R"([:"'`]?()" SECRET_NAME R"()["'`]?[ \t]*=>)", kValue, 0,
     pair, arrow, 1},
    // `name == "…"`, `name !== "…"`.
    {"pair-comparison", "password",
     NAME_LEAD R"(["'`]?()" SECRET_NAME R"()["'`]?\]?[ \t]*(?:===?|!==?))", kValue, 0, pair, comparison,
     1},
    // `password "…"`: a directive and its quoted argument.
    {"pair-spaced", "password", NAME_LEAD R"(()" SECRET_NAME R"()[ \t]+["'`])", kValue, 0, pair, spaced,
     1},
    // `secret("…")`, `setPassword("…")`, `std::string secret{"…"}`.
    {"pair-call", "password", NAME_LEAD R"(()" SECRET_NAME R"()[ \t]*[({][ \t]*["'`])", kValue, 0, pair,
     call, 1},
    // `setProperty("NAME_TOKEN", "…")`, `headers.put("X-Api-Key", "…")`.
    {"pair-argument", "password", R"(["'`]()" SECRET_NAME R"()["'`][ \t]*,[ \t]*["'`])", kValue, 0,
     pair, argument, 1},
    // `<nameToken>…</nameToken>`.
    {"pair-xml-element", "password",
     R"(<()" XML_SECRET_NAME R"()(?:[ \t][^<>\n]*)?>[ \t]*(?:\r?\n[ \t]*)?([^<>\r\n]+?)[ \t]*(?:\r?\n[ \t]*)?</([A-Za-z0-9_.:\-]+)>)", kValue, G2,
     pair, element, 1, 0, true},
    // `<add key="ClearTextPassword" value="…" />` (NuGet, .NET settings).
    {"pair-xml-key-value", "password",
     R"(\b(?:key|name)[ \t]*=[ \t]*["']()" XML_SECRET_NAME R"()["'][ \t]+value[ \t]*=[ \t]*["']([^"'\n]*)["'])",
     kValue, G2, pair, keyed, 1},
    // The values of a Kubernetes Secret's `data:` (or `stringData:`), its
    // `kind: Secret` before or after them in the same document.
    {"kubernetes-secret-data", "password",
     R"((?m)(?:^[ \t\-]*kind:[ \t]*["']?Secret["']?[ \t]*\r?\n)" YAML_LINES
     R"([ \t]*(?:data|stringData):[ \t]*\r?\n()" SECRET_DATA_BLOCK R"()|^[ \t]*(?:data|stringData):[ \t]*\r?\n()"
     SECRET_DATA_BLOCK R"())" YAML_LINES R"([ \t\-]*kind:[ \t]*["']?Secret\b))",
     kValue, 0, kubernetes_data, none, 0, 0, true},

    // 6. A random value that prose introduces as a secret.
    // A password that a sentence gives in quotes, whatever its shape: "the
    // password is 'centipede'", "set the password to "team10"".
    {"password-in-sentence", "secret in prose",
     R"re((?i)\b(?:password|passphrase|passcode|passwd)\b(?:[ \t]+[A-Za-z][A-Za-z']*){0,5}?[ \t]+(?:is|was|to|be|reads|equals|of)[ \t]*[:=]?[ \t]+(?:'([^'\n]+)'|"([^"\n]+)"|`([^`\n]+)`|“([^”\n]+)”))re",
     kValue, G1 | G2 | G3 | G4, given_password},
    {"secret-in-prose", "secret in prose",
     R"((?i)\b(?:password|passwd|passphrase|passcode|token|secret|api[ _\-]?key|access[ _\-]?key|private[ _\-]?key|credentials?)\b(?:[ \t]+[A-Za-z][A-Za-z0-9]*){0,5}?(?:[ \t]+(?:is|was|are)[ \t]+|[ \t]*[:=][ \t]*|[ \t]+-[ \t]+)["'`]?([^\t\n\v\f\r "'`<>]{8,256}))",
     kValue, G1, prose},
    {"secret-after-word", "secret in prose",
     R"((?i)(?:\b|_)(?:password|passwd|passphrase|token|secret|api[ _\-]?key|access[ _\-]?key)[ \t]+["'`]?([^\t\n\v\f\r "'`<>]{16,256}))",
     kValue, G1, bare},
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
