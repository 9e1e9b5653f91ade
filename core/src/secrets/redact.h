// The secret detector: finds credentials in any text, for masking what a user
// sees or a log keeps (`redact_secrets`) and for what the clipboard watcher
// passes over (`contains_secret`). One table of rules serves both, so that
// whatever the logs would mask as a secret the history never keeps.
//
// The secrets it finds fall into six families (SecretFamily,
// secret_rule.h, tells what each holds): private keys, tokens, connection
// strings, credential files, passwords, and secrets in prose. Each family is
// a set of rules (secrets/secret_rules.h), each with an identifier of its
// own; a value is judged by the value checks of secrets/secret_values.h
// (a literal, code, a placeholder, random by the entropy rule).
//
// A text is read as it stands and, where it holds escaped quotes (JSON
// escaped inside a program's or a shell's string), once more with them read
// as quotes (escaped_quotes.h): a pair inside escaped JSON is the same pair
// unescaped.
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

// The name of the family of the first secret found (family_name: "private
// key", "token", "connection string", "credential file", "password",
// "secret in prose"), for a log line that must say why a text was passed
// over without showing it; none when the text holds no secret.
std::optional<std::string> secret_family(std::string_view text);

// The same as secret_family, with every rule run over the whole text rather
// than on the lines where it may find something: the yardstick that shows
// the tests that skipping lines changes no verdict.
std::optional<std::string> secret_family_whole_text(std::string_view text);

// Whether the rule with the identifier `id` alone finds a secret in `text`:
// the table test's proof that each rule stands alone.
bool rule_finds_secret(std::string_view id, std::string_view text);

// One text for each rule whose pattern does not compile, alone or in the
// set of all ("rule slack-token: missing ): …"): such a rule finds nothing;
// and for each whose pattern has more groups than its check may read.
// The rules are compiled once, at the first use; the program calls this
// when it starts and logs what it returns.
std::vector<std::string> secret_rule_problems();

struct SecretRule;
// The same for another table of rules (secret_rules.h), compiled anew.
std::vector<std::string> secret_rule_problems(std::span<const SecretRule> rules);

}  // namespace penlore
