// The words that tell that a name's value is a secret, in one place for
// every reader: the pair rules' patterns (secret_rules.h) look for a name
// that holds one of the stems, the line reading (secret_lines.h) marks the
// lines where one stands, and a name's words are judged by the secret words
// (name_says_secret, secret_values.h). A word that says secret but holds no
// stem would never reach its judge; the compiler checks every one.
//
// And the means to write the stems into a pattern: texts the compiler joins.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace penlore {

// In lower case; a name holds one in any case. Each word below holds one,
// and so do "key", "pw", "login", "reporter" (of a reporter's id) and "pat"
// (a personal access token: `GH_PAT`, `AZURE_DEVOPS_EXT_PAT`), which say
// secret only beside other words or a value that looks random.
inline constexpr std::string_view kSecretNameStems[] = {"pass", "pw",    "secret", "token", "key", "credential",
                                                        "creds", "auth", "login",  "reporter", "jwt", "pat"};

// Words that say a value is a secret, alone or as a word of a longer name:
// `CREDS`, a JSON Web Token's `CI_JOB_JWT` as well as a password's.
inline constexpr std::string_view kSecretWords[] = {
    "password", "passwd", "pass", "pwd", "passphrase", "passcode", "secret", "token", "apikey",
    "privatekey", "accesskey", "secretkey", "credential", "credentials", "creds", "jwt", "auth"};

// A word that ends with one of these names a secret too ("SOFTLAYERAPIKEY",
// "iamapikey", "mytoken"); the shorter words ("pass", "auth") would end too
// many ordinary words ("bypass", "oauth").
inline constexpr std::string_view kSecretEndings[] = {"apikey",   "apitoken",  "accesstoken", "authtoken",
                                                      "password", "passwd",    "passphrase",  "secret",
                                                      "secretkey", "privatekey", "accesskey",  "token"};

// Whether every word of `words` holds one of the stems.
template <typename Words>
constexpr bool each_holds_a_stem(const Words& words) {
  return std::all_of(std::begin(words), std::end(words), [](std::string_view word) {
    return std::any_of(std::begin(kSecretNameStems), std::end(kSecretNameStems),
                       [&](std::string_view stem) { return word.find(stem) != std::string_view::npos; });
  });
}
static_assert(each_holds_a_stem(kSecretWords), "a secret word without a stem is never found");
static_assert(each_holds_a_stem(kSecretEndings), "a secret ending without a stem is never found");

// A text the compiler builds (a pattern), with its terminating NUL: a
// literal, or texts joined. Its characters are where a pattern may point.
template <size_t N>
struct PatternText {
  char chars[N]{};
  constexpr PatternText() = default;
  constexpr PatternText(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

template <size_t... N>
constexpr PatternText<(N + ...) - sizeof...(N) + 1> joined(const PatternText<N>&... parts) {
  PatternText<(N + ...) - sizeof...(N) + 1> text;
  size_t at = 0;
  ((std::copy_n(parts.chars, N - 1, text.chars + at), at += N - 1), ...);
  return text;
}

// Literals and built texts, one after the other.
template <typename... Parts>
constexpr auto pattern_text(const Parts&... parts) {
  return joined(PatternText(parts)...);
}

// The words of `words` as a pattern's alternatives: "a|b|c".
template <const auto& words>
constexpr auto alternatives() {
  constexpr size_t size = [] {
    size_t n = 0;
    for (std::string_view word : words) n += word.size() + 1;
    return n;
  }();
  PatternText<size> text;
  size_t at = 0;
  for (std::string_view word : words) {
    if (at > 0) text.chars[at++] = '|';
    at = static_cast<size_t>(std::copy(word.begin(), word.end(), text.chars + at) - text.chars);
  }
  return text;
}

// A built text's characters, where a rule's pattern may point for as long
// as the program runs.
template <PatternText text>
inline constexpr const char* kPattern = text.chars;

}  // namespace penlore
