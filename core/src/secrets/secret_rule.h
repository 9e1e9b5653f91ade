// What a rule of the secret detector is (the table is secret_rules.h): its
// record, the family it files its secrets under, a match of its pattern as
// its check reads it, the verdict on a match and the check that gives it.
// Types only; every other file of the detector builds on them.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace penlore {

// Why a text holds a secret, for a log line that must say why a text was
// passed over without showing it (secret_family, redact.h). Every rule files
// its secrets under one of these.
enum class SecretFamily {
  // Private keys in any armour: PEM (RSA, EC, DSA, PKCS#8, encrypted),
  // OpenSSH and PGP blocks, their lines broken by real line breaks, by
  // escaped ones (`\n`, `\r\n`, `\\n`) or by XML's character references,
  // inside any quoting or markup (a block whose body is elided, `...`, or a
  // stand-in, `YOUR-KEY-HERE`, holds no key); SSH2 ("---- BEGIN SSH2 …
  // PRIVATE KEY ----"); PuTTY key files (the header through Private-Lines to
  // Private-MAC); age secret keys; WireGuard `PrivateKey =` / `PresharedKey
  // =` values; kubeconfig `client-key-data:`; a key's base64 body copied
  // without its armour, known by the DER or OpenSSH prefix every private key
  // starts with and at least 40 more base64 characters; and a key file
  // encoded again, its base64 or its URL encoding, wherever it stands and
  // whatever name it follows (a certificate or a public key so encoded is
  // none). A block cut before its end line is masked to the end of the text.
  private_key,
  // Provider tokens by their documented prefixes and shapes: AI services,
  // GitHub, GitLab, npm, PyPI, RubyGems, Clojars, NuGet, Docker Hub, Slack,
  // Discord, Telegram, SendGrid, Brevo, Stripe, Square, Twilio, Atlassian
  // and Bitbucket, Google, AWS (key ids, secret keys, session tokens,
  // Bedrock), Azure client secrets, Alibaba and Tencent Cloud, DigitalOcean,
  // Vault, Heroku, Fly.io, PlanetScale, Pulumi, 1Password, Grafana, Sentry,
  // Dynatrace and many more, and any provider's by its shape (a short prefix
  // and a long generated body); webhook URLs whose path is the secret
  // (Slack, Discord, Teams); JSON Web Tokens; HTTP authorization headers and
  // bearer tokens. A token whose body is a placeholder (`ghp_xxxx…`,
  // `AKIAXXXXXXXXXXXXXXXX`, a run of one character) is none, and where a
  // prefix could start an identifier (`hf_`, `secret_`) the body must look
  // generated: a digit, or letters of both cases mixed.
  token,
  // Connection strings and URLs with a password, of any scheme
  // ("postgres://user:pw@host"), a user name alone where it is a token
  // ("https://<token>@github.com"), and Azure's connection strings (an
  // account's or a bus's key, a SAS signature).
  connection_string,
  // Credential-file lines: `.netrc` (`machine … login … password …`, on one
  // line or several), `.pgpass` (`host:port:database:user:password`) and
  // Docker's `"auth"`.
  credential_file,
  // Passwords and secrets given as values. Name and value pairs whose name
  // says password (passwd, pass, pwd, passphrase), secret, token, API key,
  // private key, access key or credentials as one of its words (split at
  // '_', '-', '.' and at lower-to-upper case changes) or at the end of a
  // word glued together ("SOFTLAYERAPIKEY", "iamapikey"), followed only by
  // words such as "key", "value" or "data" ("DB_PASS", "aws_session_token",
  // "SECRET_KEY_BASE"; not "token_type", "secretName"), a count after the
  // word too ("dbPassword2"); "pass" ends a password's name where no
  // compiler's pass stands, in a shell's variable or a URL's query
  // ("REACT_APP_PASS", "userpass"). A name ending in "pw" or in "key" of
  // another owner ("cloudant_pw", "stripe_key"; not "public_key",
  // "sort_key") needs a value that looks random. The pair may be written
  // `NAME=value`, `name: value`, `"name": "value"`, with a declared type
  // (`var name string = "…"`, `name: str = "…"`), with Make's, Go's and
  // PHP's operators (`?=`, `::=`, `:::=`, `:=`, `.=`), as `"name" => "…"`,
  // `name == "…"`, `password "…"`, `secret("…")`, `setProperty("NAME",
  // "…")`, `<name>…</name>`, `<add key="Name" value="…"/>`, `{"key": "name",
  // "value": "…"}`, or as a Kubernetes Secret's `data:`.
  // The value must be a literal: an identifier, a call, a member access, an
  // expression, a type or an environment lookup is none (`password =
  // request.form.get("password")`, `api_key = settings.API_KEY`, `password =
  // var.db_password`, a PowerShell cmdlet's `$password = Read-Host
  // -AsSecureString`, a shell's `TOKEN=`cmd``, an atom's
  // `:crypto.strong_rand_bytes(32)`), and neither is a placeholder: `<…>`,
  // `${…}`, `$NAME`, `{{…}}`, `{ name }`, `%…%`, a value holding "xxx",
  // "***", "changeme", "example", "placeholder" or "redacted", one starting
  // with "your" or ending in an ellipsis (`sk_test_...`), one repeated
  // character, words such as "null", "none", "true" and "false", and a name
  // written as a string ("DB_PASSWORD"). Braces, `$`, `#` and blanks are a
  // password's signs where they make no lookup, code or message
  // ("m{{h}o)p${e]n#b", "open sesame"; not "Enter your password"). A value
  // of fewer than 8 characters is masked but is no secret.
  // Also a password given on a command line (`mysql -p<password>`, `sshpass
  // -p <password>`, `curl -u user:password` and `--tlspassword`, not `-u
  // user:token`) or to a credential's constructor (`new
  // NetworkCredential(user, "…")`), PowerShell's plain text made secure, and
  // password hashes in their crypt forms (Unix, Cisco, Kerberos, LDAP).
  password,
  // A high-entropy value that prose introduces as a password or a token:
  // after one of the words password, passphrase, passcode, token, secret,
  // API key, access key, private key or credentials, either after up to five
  // more words of the same sentence and "is", "was", "are", ':', '=' or " -
  // " ("the wifi password is …", "Here is the API token for staging: …"), or
  // directly after the word, which may end a name joined by '_' ("token
  // 3f9a…", `setenv API_SECRET 3f9a…`). A `password:` whose value is a plain
  // word that the sentence goes on after ("Password: choose at least 12
  // characters") is an instruction, not a value; code is no value either. A
  // sentence that gives the password in quotes ("the password for "kiosk" is
  // "tulip"") gives it at 4 characters.
  prose,
};

// The family's name in a log line.
constexpr std::string_view family_name(SecretFamily family) {
  switch (family) {
    case SecretFamily::private_key:
      return "private key";
    case SecretFamily::token:
      return "token";
    case SecretFamily::connection_string:
      return "connection string";
    case SecretFamily::credential_file:
      return "credential file";
    case SecretFamily::password:
      return "password";
    case SecretFamily::prose:
      return "secret in prose";
  }
  return "secret";
}

// Where a pair's value stands, for the pair checks. A match of the forms
// whose value follows it ends with the operator or quote named here: the
// detector looks for values there before it runs the pattern.
enum class PairForm {
  none,
  assignment,  // after the match, which ends with '=': `=`, `:=`, `::=`, `?=`, `.=`, …, typed or not
  colon,       // after the match, which ends with ':': `name: value`
  arrow,       // after the match, which ends with "=>": `name => value`
  comparison,  // after the match, which ends with "==" or "!=", quoted: `name == "…"`
  spaced,      // at the match's last character, a quote: `password "…"`
  call,        // at the match's last character, a quote: `secret("…")`
  argument,    // at the match's last character, a quote: `("NAME", "…")`
  element,     // group 2, between tags named by groups 1 and 3
  keyed,       // group 2, the value attribute beside `key="NAME"`
};

struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// What a match means: masked (which spans), and a secret.
struct Verdict {
  bool mask = false;
  bool secret = false;
  // The spans replaced by the rule's mask, in order.
  std::vector<Span> spans;
};

// The highest capture group a rule's check may read; a pattern with more is
// named among the rules' problems (secret_rule_problems, redact.h).
constexpr int kMaxGroups = 5;

// One match of a rule's pattern in `text`, as its check reads it.
struct RuleMatch {
  std::string_view text;
  std::array<std::string_view, 1 + kMaxGroups> groups{};
  int count = 0;

  bool took_part(int n) const { return n < count && groups[static_cast<size_t>(n)].data() != nullptr; }
  std::string_view group(int n) const { return took_part(n) ? groups[static_cast<size_t>(n)] : std::string_view(); }
  size_t begin(int n) const { return static_cast<size_t>(groups[static_cast<size_t>(n)].data() - text.data()); }
  size_t end(int n) const { return begin(n) + groups[static_cast<size_t>(n)].size(); }
};

// What tells the lines of a text where a check's value may stand, when
// more than the literals of the rule's pattern does (secret_lines.h).
enum class LineSign {
  literals,        // one of the literals every match of the pattern holds
  assigned_value,  // a pair's value after '=' (PairForm::assignment)
  colon_value,     // after ':' (PairForm::colon)
  arrow_value,     // after "=>" (PairForm::arrow)
  compared_value,  // after "==" or "!=" (PairForm::comparison)
  quoted_value,    // after a quote (PairForm::spaced, call, argument: alike)
  random_word,     // a word that holds a value prose may give
  token_body,      // a token's body: 16 letters and digits with a digit
  count,           // not a sign: how many there are
};
constexpr size_t kLineSigns = static_cast<size_t>(LineSign::count);

struct SecretRule;

// A rule's check.
struct ValueCheck {
  Verdict (*judge)(const SecretRule& rule, const RuleMatch& match);
  LineSign sign = LineSign::literals;
  // The verdict from the bounds of the match alone (its groups not found),
  // where they settle it; nothing where the groups must be found and the
  // match judged. Finding a match's groups is most of RE2's work on it, and
  // in code the pair and prose rules match at every name of a secret.
  std::optional<Verdict> (*by_bounds)(const SecretRule& rule, std::string_view text, size_t start,
                                      size_t end) = nullptr;
};

// A rule is a unit of its own, as a secret scanner keeps one: its pattern
// (whose literals are the words the rule looks for), how its match is judged
// (a check of secret_checks.h or secret_pairs.h), what it allows beyond its
// check, and its own examples both ways; masking puts its mask in place of
// what it finds. The detector that runs the rules names none of them.
struct SecretRule {
  const char* id;
  SecretFamily family;
  // RE2's syntax.
  const char* pattern;
  const char* mask;
  // Capture groups whose text is replaced by `mask` (bit n for group n);
  // 0: the whole match. Pairs and Secret blocks mask their values.
  unsigned groups = 0;
  // How a match is judged.
  const ValueCheck* check;
  PairForm form = PairForm::none;
  int name_group = 0;
  int body_group = 0;
  // A match may run over several lines (a key block, a `.netrc` entry, a
  // Secret's `data:`). Any other rule's match stays on one line, but for the
  // line break before or after it, so that the detector may run it on the
  // lines where it can find something and skip the rest.
  bool spans_lines = false;
  // Masked whatever its check says of the value, as git's messages have
  // always had it (a stand-in included); a secret only where the check
  // finds one.
  bool always_masked = false;
  // What the rule allows that its check would take for a secret: true when
  // the match, whose first masked span reads `value`, is ordinary. Such a
  // match is no secret, and masked only where the rule always masks. The
  // match's groups are there unless its check settled it by its bounds.
  bool (*allows)(const RuleMatch& match, std::string_view value) = nullptr;
  // Texts the rule finds a secret in on its own, and look-alikes that the
  // detector keeps.
  std::initializer_list<std::string_view> finds = {};
  std::initializer_list<std::string_view> keeps = {};
};

}  // namespace penlore
