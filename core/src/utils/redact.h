// Masking of credentials in any text that a user sees or a log keeps.
//
// Pure function of its input; safe to call from any number of threads.
#pragma once

#include <string>
#include <string_view>

namespace penlore {

// Masks API secret keys, GitHub, GitLab and Slack tokens, AWS access and
// secret keys, user names and passwords inside http(s) and ssh URLs, HTTP
// authorization and bearer values, the values of access_token, token and
// password pairs, of `password:` lines and of JSON secret keys. Masking a
// masked text gives the same text. Bytes that are not UTF-8 come back as
// U+FFFD.
std::string redact_secrets(std::string_view text);

}  // namespace penlore
