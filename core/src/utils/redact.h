// The secret detector: finds credentials in any text, for masking what a user
// sees or a log keeps (`redact_secrets`) and for what the clipboard watcher
// passes over (`contains_secret`). One table of rules serves both, so that
// whatever the logs would mask as a secret the history never keeps.
//
// Families, each a set of rules by the documented shape of its secrets:
//
// 1. Private keys in any armour: PEM (RSA, EC, DSA, PKCS#8, encrypted),
//    OpenSSH and PGP blocks, their lines broken by real line breaks, by
//    escaped ones (`\n`, `\r\n`, `\\n`) or by XML's character references,
//    inside any quoting or markup (a block whose body is elided, `...`, or a
//    stand-in, `YOUR-KEY-HERE`, holds no key); SSH2 ("---- BEGIN SSH2 … PRIVATE KEY ----");
//    PuTTY key files (the header through Private-Lines to Private-MAC); age
//    secret keys; WireGuard `PrivateKey =` / `PresharedKey =` values;
//    kubeconfig `client-key-data:`; and a key's base64 body copied without
//    its armour, known by the DER or OpenSSH prefix every private key starts
//    with and at least 40 more base64 characters. A block cut before its end
//    line is masked to the end of the text.
// 2. Provider tokens by their documented prefixes and shapes: AI services,
//    GitHub, GitLab, npm, PyPI, RubyGems, Clojars, NuGet, Docker Hub, Slack,
//    Discord, Telegram, SendGrid, Brevo, Stripe, Square, Twilio, Atlassian
//    and Bitbucket, Google, AWS (key ids, secret keys, session tokens,
//    Bedrock), Azure, Alibaba and Tencent Cloud, DigitalOcean, Vault,
//    Heroku, Fly.io, PlanetScale, Pulumi, 1Password, Grafana, Sentry,
//    Dynatrace and many more; webhook URLs whose path is the secret (Slack,
//    Discord, Teams); JSON Web Tokens. A token whose body is a placeholder
//    (`ghp_xxxx…`, `AKIAXXXXXXXXXXXXXXXX`, a run of one character) is none,
//    and where a prefix could start an identifier (`hf_`, `secret_`) the
//    body must look generated: a digit, or letters of both cases mixed.
// 3. Connection strings and URLs with a password, of any scheme
//    ("postgres://user:pw@host"), and a password given on a command line
//    (`mysql -p<password>`, `sshpass -p <password>`, `curl -u user:password`
//    and `--tlspassword`, not `-u user:token`).
// 4. Credential-file lines: `.netrc` (`machine … login … password …`, on one
//    line or several), `.pgpass` (`host:port:database:user:password`),
//    `.git-credentials` (a URL with a password) and Docker's `"auth"`; and
//    password hashes in their crypt forms (Unix, Cisco, Kerberos, LDAP).
// 5. Name and value pairs whose name says password (passwd, pass, pwd,
//    passphrase), secret, token, API key, private key, access key or
//    credentials as one of its words (split at '_', '-', '.' and at
//    lower-to-upper case changes) or at the end of a word glued together
//    ("SOFTLAYERAPIKEY", "iamapikey"), followed only by words such as "key",
//    "value" or "data" ("DB_PASS", "aws_session_token", "SECRET_KEY_BASE";
//    not "token_type", "secretName"), a count after the word too
//    ("dbPassword2"); "pass" ends a password's name where no compiler's
//    pass stands, in a shell's variable or a URL's query ("REACT_APP_PASS",
//    "userpass"). A name ending in "pw" or in "key" of another owner ("cloudant_pw", "stripe_key"; not "public_key",
//    "sort_key") needs a value that looks random. The pair may be written
//    `NAME=value`, `name: value`, `"name": "value"`, with a declared type
//    (`var name string = "…"`, `name: str = "…"`), with Make's, Go's and
//    PHP's operators (`?=`, `::=`, `:::=`, `:=`, `.=`), as `"name" =>
//    "…"`, `name == "…"`, `password "…"`, `secret("…")`,
//    `setProperty("NAME", "…")`, `<name>…</name>`, `<add key="Name"
//    value="…"/>`, `{"key": "name", "value": "…"}`, or as a Kubernetes
//    Secret's `data:`.
//    The value must be a literal: an identifier, a call, a member access, an
//    expression, a type or an environment lookup is none
//    (`password = request.form.get("password")`, `api_key =
//    settings.API_KEY`, `password = var.db_password`, a PowerShell cmdlet's
//    `$password = Read-Host -AsSecureString`, a shell's `TOKEN=`cmd``, an
//    atom's `:crypto.strong_rand_bytes(32)`), and neither is a
//    placeholder: `<…>`, `${…}`, `$NAME`, `{{…}}`, `{ name }`, `%…%`, a value holding
//    "xxx", "***", "changeme", "example", "placeholder" or "redacted", one
//    starting with "your" or ending in an ellipsis (`sk_test_...`), one
//    repeated character, words such as "null",
//    "none", "true" and "false", and a name written as a string
//    ("DB_PASSWORD"). Braces, `$`, `#` and blanks are a password's signs
//    where they make no lookup, code or message ("m{{h}o)p${e]n#b", "open
//    sesame"; not "Enter your password"). A value of fewer than 8
//    characters is masked but is no secret.
// 6. A high-entropy value that prose introduces as a password or a token:
//    after one of the words password, passphrase, passcode, token, secret,
//    API key, access key, private key or credentials, either after up to
//    five more words of the same sentence and "is", "was", "are", ':', '=' or
//    " - " ("the wifi password is …", "Here is the API token for staging:
//    …"), or directly after the word, which may end a name joined by '_'
//    ("token 3f9a…", `setenv API_SECRET 3f9a…`). A `password:` whose
//    value is a plain word that the sentence goes on after ("Password:
//    choose at least 12 characters") is an instruction, not a value; code
//    is no value either. A sentence that gives the password in quotes
//    ("the password for "kiosk" is "tulip"") gives it at 4 characters.
//
// Each family is a set of rules (utils/secret_rules.h), each with an
// identifier of its own.
//
// The entropy rule. A value counts as random when, stripped of quotes and
// trailing punctuation and not a placeholder, URL or path, it is 8 to 256
// characters long, mixes at least two kinds of characters (lower-case
// letters, upper-case letters, digits, other signs), one of them digits or
// upper-case letters, is no run of characters in their order
// ("ABCDEF…0123456789"), and carries at least 2.5
// bits per character of Shannon entropy over its own characters. A value
// right after the word, with nothing introducing it, must be at least 16
// characters, hold a digit and carry at least 3 bits per character. A plain
// word ("choose", "refreshed") is never random: one kind of character.
//
// Masking keeps the text around a secret: a whole token becomes a fixed text
// ("***GITHUB_TOKEN***", "***PRIVATE_KEY***", "***SECRET***"), a value of a
// pair or URL becomes "***". Masking a masked text gives the same text.
// Pure functions of their input; safe from any number of threads.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace penlore {

// The text with every secret masked (and, for the seven forms the git error
// messages have always masked, their values of any length). Bytes that are
// not UTF-8 come back as U+FFFD.
std::string redact_secrets(std::string_view text);

// True when `text` holds a secret of a family above: the one test of what
// the clipboard watcher keeps. A text with none of the forms costs one pass.
bool contains_secret(std::string_view text);

// The family of the first secret found ("private key", "token", "connection
// string", "credential file", "password", "secret in prose"), for a log line
// that must say why a text was passed over without showing it; none when
// the text holds no secret.
std::optional<std::string> secret_family(std::string_view text);

// The same as secret_family, with every rule run over the whole text rather
// than on the lines where it may find something: the yardstick that shows
// the tests that skipping lines changes no verdict.
std::optional<std::string> secret_family_whole_text(std::string_view text);

// Whether `value` is random by the entropy rule above; `introduced`: prose
// introduced it as a secret (the lower bar).
bool looks_random(std::string_view value, bool introduced);

// Whether the rule with the identifier `id` alone finds a secret in `text`:
// the table test's proof that each rule stands alone.
bool rule_finds_secret(std::string_view id, std::string_view text);

// One text for each rule whose pattern does not compile, alone or in the
// set of all ("rule slack-token: missing ): …"): such a rule finds nothing.
// The rules are compiled once, at the first use; the program calls this
// when it starts and logs what it returns.
std::vector<std::string> secret_rule_problems();

struct SecretRule;
// The same for another table of rules (secret_rules.h), compiled anew.
std::vector<std::string> secret_rule_problems(std::span<const SecretRule> rules);

}  // namespace penlore
