// The secret detector: finds credentials in any text, for masking what a user
// sees or a log keeps (`redact_secrets`) and for what the clipboard watcher
// passes over (`contains_secret`). One table of rules serves both, so that
// whatever the logs would mask as a secret the history never keeps.
//
// Families, each a set of rules by the documented shape of its secrets:
//
// 1. Private keys in any armour: PEM (RSA, EC, DSA, PKCS#8, encrypted),
//    OpenSSH and PGP blocks; SSH2 ("---- BEGIN SSH2 … PRIVATE KEY ----");
//    PuTTY key files (the header through Private-Lines to Private-MAC); age
//    secret keys; WireGuard `PrivateKey =` / `PresharedKey =` values;
//    kubeconfig `client-key-data:`; and a key's base64 body copied without
//    its armour, known by the DER or OpenSSH prefix every private key starts
//    with and at least 40 more base64 characters. A block cut before its end
//    line is masked to the end of the text.
// 2. Provider tokens by their documented prefixes and lengths: AI services,
//    GitHub, GitLab, npm, PyPI, Docker Hub, Slack, Discord, Telegram,
//    SendGrid, Stripe, Atlassian and Bitbucket, Google (API keys, OAuth
//    client secrets and access tokens), AWS (key ids, secret keys, session
//    tokens), Azure (storage account keys, SAS signatures, client secrets),
//    Alibaba Cloud key pairs, DigitalOcean, Vault and a few more; webhook
//    URLs whose path is the secret (Slack, Discord, Teams); JSON Web Tokens.
// 3. Connection strings and URLs with a password, of any scheme
//    ("postgres://user:pw@host"), and a password given on a command line
//    (`mysql -p<password>`, `curl -u user:password`).
// 4. Credential-file lines: `.netrc` (`machine … login … password …`, on one
//    line or several), `.pgpass` (`host:port:database:user:password`),
//    `.git-credentials` (a URL with a password) and Docker's `"auth"`.
// 5. Name and value pairs, `NAME=value`, `name: value`, `"name": "value"`,
//    whose name says password (passwd, pass, pwd, passphrase), secret, token,
//    API key, private key, access key or credentials as one of its words
//    (split at '_', '-', '.' and at lower-to-upper case changes) and ends
//    with it or with a word such as "key", "value" or "data" ("DB_PASS",
//    "aws_session_token", "SECRET_KEY_BASE"; not "token_type", "secretName"),
//    and whose value is no placeholder. Placeholders: `<…>`, `${…}`, `$NAME`,
//    `{{…}}`, `%…%`, a value holding "xxx", "***", "changeme", "example",
//    "placeholder" or "redacted", one starting with "your", one repeated
//    character, and words such as "null", "none", "true" and "false". A
//    value of fewer than 8 characters is masked but is no secret.
// 6. A high-entropy value that prose introduces as a password or a token:
//    after one of the words password, passphrase, passcode, token, secret,
//    API key, access key, private key or credentials, either after up to
//    five more words of the same sentence and "is", "was", "are", ':', '=' or
//    " - " ("the wifi password is …", "Here is the API token for staging:
//    …"), or directly after the word ("token 3f9a…"). A `password:` whose
//    value is a plain word that the sentence goes on after ("Password:
//    choose at least 12 characters") is an instruction, not a value.
//
// The entropy rule. A value counts as random when, stripped of quotes and
// trailing punctuation and not a placeholder, URL or path, it is 8 to 256
// characters long, mixes at least two kinds of characters (lower-case
// letters, upper-case letters, digits, other signs), one of them digits or
// upper-case letters, and carries at least 2.5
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
#include <string>
#include <string_view>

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

// Whether `value` is random by the entropy rule above; `introduced`: prose
// introduced it as a secret (the lower bar).
bool looks_random(std::string_view value, bool introduced);

}  // namespace penlore
