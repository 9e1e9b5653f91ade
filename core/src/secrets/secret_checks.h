// How the secret detector's rules (secret_rules.h) judge what their patterns
// match. A rule names one check: what its match must show to be masked and
// to be a secret, and where in a text the value it judges may stand. The
// checks know kinds of values (a provider's token, a password on a command
// line, a name and value pair, a random word of prose), never a rule or a
// provider: what one rule allows beyond its check it carries itself.
//
// Pure functions of their input; safe from any number of threads.
#pragma once

#include <vector>

#include "secrets/secret_rule.h"

namespace penlore {

// The checks a rule may name (the pair checks are secret_pairs.h's).
namespace check {
// The shape is enough.
extern const ValueCheck shape;
// A provider's token: no placeholder (is_placeholder_token).
extern const ValueCheck token;
// `token`, and its body (group `body_group`, else the value) looks generated.
extern const ValueCheck generated;
// A token by its shape alone: its body (group `body_group`), of letters,
// digits, '_', '-', '.' and '=', looks generated (looks_generated_body).
extern const ValueCheck token_shape;
// A crypt-form hash: the hash (group `body_group`) looks generated.
extern const ValueCheck password_hash;
// A key block: a secret when key material follows its first line.
extern const ValueCheck key_material;
// A run of base64 or URL encoding: a secret when it encodes a private key's
// block with key material (secret_keys.h); nothing else.
extern const ValueCheck encoded_key;
// A value written out: not a placeholder, not code, 8 characters or more.
extern const ValueCheck literal;
// A header's value: masked unless a stand-in; a secret when 8 characters or
// more and not a secret's name.
extern const ValueCheck header_value;
// `header_value` after "password:", unless a label, a role, a shell's
// default or a plain word that prose goes on after (the last group).
extern const ValueCheck colon_value;
// A URL's or credential file's password (the last masked group): masked
// unless a stand-in, a secret unless a secret's name.
extern const ValueCheck url_password;
// A URL's user name: masked; a secret when random (a token).
extern const ValueCheck url_user;
// A password on a command line: masked unless a stand-in, a secret unless a
// secret's name.
extern const ValueCheck command_password;
// A password a command line or sentence gives: a literal (is_password_literal).
extern const ValueCheck given_password;
// `given_password`, quoted or random by the lower bar.
extern const ValueCheck option_password;
// A password a sentence states in quotes ("the password is 'pyne'"): a
// literal of 4 characters or more, where the sentence says what it is.
extern const ValueCheck stated_password;
// The second argument of the call whose '(' ends the match: a password
// literal in quotes.
extern const ValueCheck second_argument;
// The values of a Kubernetes Secret's `data:` block (group 1 or 2).
extern const ValueCheck secret_data;
// Random by the entropy rule, introduced by prose.
extern const ValueCheck prose;
// Random by the stricter rule, right after the word.
extern const ValueCheck after_word;
}  // namespace check

// The masked groups (the rule's `groups`) that took part, or the whole match.
std::vector<Span> group_spans(const SecretRule& rule, const RuleMatch& match);

Verdict masked(std::vector<Span> spans, bool secret);

// The verdict of a match that is no secret: masked all the same where the
// rule always masks (the forms git's messages have always masked), nothing
// elsewhere.
Verdict not_secret(const SecretRule& rule, const RuleMatch& match);

}  // namespace penlore
