// The secret detector's rules (redact.h): each one a pattern, what its match
// must show to be a secret, and what masking puts in its place.
//
// Every rule stands alone: it has an identifier, and the detector's table
// test holds a text it refuses and a look-alike it keeps for each. The
// patterns are RE2's; `secret_rule_problems` (redact.h) tells which do not
// compile, and the program logs that when it starts.
#pragma once

#include <span>

namespace penlore {

// What a match must show to be masked, and to be a secret.
enum class Check {
  shape,         // the shape is enough
  key_block,     // always masked; a secret when a key's body follows its first line
  token,         // a provider's token: no placeholder (is_placeholder_token)
  generated,     // `token`, and its body (group `body_group`) looks generated
  legacy_token,  // always masked (git messages always were); a secret as `generated`
  legacy_pair,   // always masked (git messages always were); a secret when `value` passes
  value,         // masked unless a placeholder or code; a secret when 8 characters or more
  colon_value,   // `value`, unless a plain word that prose goes on after (the last group)
  url_password,  // masked and a secret unless a placeholder
  url_user,      // masked; a secret when the user name is random (a token)
  pair,          // a name (group `name_group`) that says secret, and a literal value (`form`)
  command_password,  // a password on a command line: a literal, not a word for one
  kubernetes_data,   // the values of a Secret's `data:` block (group 1 or 2)
  token_shape,   // a token by its shape alone: its body (group `body_group`), of letters,
                 // digits, '_', '-', '.' and '=', looks generated
  password_hash, // a crypt-form hash: the hash (group `body_group`) looks generated
  given_password,   // a password a command line or sentence gives: a literal (is_password_literal)
  option_password,  // `given_password`, quoted or random by the lower bar
  credential_call,  // the second argument of a credential's constructor, when a password literal
  prose,         // random by the entropy rule, introduced by prose
  bare,          // random by the stricter rule, right after the word
};

// Where a pair's value stands, for `Check::pair`. A match of the forms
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

struct SecretRule {
  const char* id;
  // Why a text holds a secret, in a log line's words: "private key",
  // "token", "connection string", "credential file", "password", "secret in
  // prose".
  const char* family;
  const char* pattern;
  const char* mask;
  // Capture groups whose text is replaced by `mask` (bit n for group n);
  // 0: the whole match. Pairs and Secret blocks mask their values.
  unsigned groups;
  Check check;
  PairForm form = PairForm::none;
  int name_group = 0;
  int body_group = 0;
  // A match may run over several lines (a key block, a `.netrc` entry, a
  // Secret's `data:`). Any other rule's match stays on one line, but for the
  // line break before or after it, so that the detector may run it on the
  // lines where it can find something and skip the rest.
  bool spans_lines = false;
};

// Every rule, in the order masking applies them (each sees the output of the
// ones before it).
std::span<const SecretRule> secret_rules();

}  // namespace penlore
