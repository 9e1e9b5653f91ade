// Masking of credentials in any text that a user sees or a log keeps.
//
// Pure function of its input; safe to call from any number of threads.
#pragma once

#include <string>
#include <string_view>

namespace penlore {

// Masks private key blocks (PEM, OpenSSH, PGP), API secret keys (OpenAI,
// Anthropic and other AI providers, Google, Stripe), GitHub, GitLab, npm and
// Slack tokens, AWS access and secret keys, JSON Web Tokens, user names and
// passwords inside URLs, HTTP authorization and bearer values, the values of
// access_token, token and password pairs, of `password:` lines and of JSON
// secret keys. Masking a masked text gives the same text. Bytes that are not
// UTF-8 come back as U+FFFD.
std::string redact_secrets(std::string_view text);

// True when `redact_secrets` would mask something in `text`: the one test of
// what is a secret, for what the clipboard watcher keeps as well as for what
// the logs mask. A text with none of the forms costs one pass.
bool contains_secret(std::string_view text);

}  // namespace penlore
