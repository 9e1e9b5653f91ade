// Name and value pairs, as the pair checks (secret_checks.h) judge them: a
// name that says its value is a secret, and a value written out where the
// rule's form puts it (`NAME=value`, `name: value`, `"name" => "…"`,
// `name == "…"`, `password "…"`, `secret("…")`, `("NAME", "…")`,
// `<name>…</name>`, `<add key="Name" value="…"/>`).
//
// Pure functions of their input; safe from any number of threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "secrets/secret_rule.h"
#include "secrets/secret_values.h"

namespace penlore {

// Whether the form's value is quoted: a comparison's, a directive's, a
// call's or an argument's.
bool quoted_form(PairForm form);

// Whether the form puts the value after the match (rather than in a group).
bool value_follows(PairForm form);

// The value of a pair whose form puts it after the match, which ends at
// `end`, when it may make the pair a secret: written out or a secret's name,
// quoted where the form wants quotes, and not refused by its text (a string
// that code keeps, a directive's or call's argument that does not look
// generated). Nothing when it cannot: then no name before it makes the pair
// a secret, which is what lets the detector skip the lines without one.
std::optional<ScannedValue> value_after(PairForm form, std::string_view text, size_t end);

// The checks of the pair rules: a name (group `name_group`) that says secret
// and a literal value, where the rule's `form` puts it; one check for each
// sign that tells the value's lines.
namespace check {
extern const ValueCheck pair_assigned;
extern const ValueCheck pair_colon;
extern const ValueCheck pair_arrow;
extern const ValueCheck pair_compared;
extern const ValueCheck pair_quoted;
extern const ValueCheck pair_tagged;
}  // namespace check

}  // namespace penlore
