// The secret detector's rules (redact.h). A rule is a unit of its own, as a
// secret scanner keeps one: its pattern (whose literals are the words the
// rule looks for), how its match is judged (a check of secret_checks.h),
// what it allows beyond its check, and its own examples both ways; masking
// puts its mask in place of what it finds. The detector that runs the rules
// names none of them.
//
// Every rule has an identifier, and examples it finds and look-alikes the
// detector keeps, which a test runs for every rule. The patterns are RE2's;
// `secret_rule_problems` (redact.h) tells which do not compile, and the
// program logs that when it starts.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace penlore {

struct RuleMatch;
struct ValueCheck;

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

// Every rule, in the order masking applies them (each sees the output of the
// ones before it).
std::span<const SecretRule> secret_rules();

}  // namespace penlore
