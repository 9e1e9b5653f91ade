// The secret detector's rules (redact.h), each a unit of its own
// (secret_rule.h): its pattern, its check, what it allows beyond its check,
// and its own examples both ways, which a test runs for every rule. The
// patterns are RE2's; `secret_rule_problems` (redact.h) tells which do not
// compile, and the program logs that when it starts.
#pragma once

#include <span>

#include "secrets/secret_rule.h"

namespace penlore {

// Every rule, in the order masking applies them (each sees the output of the
// ones before it).
std::span<const SecretRule> secret_rules();

}  // namespace penlore
