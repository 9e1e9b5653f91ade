#include <algorithm>
#include <cstddef>
#include <string>

#include "secrets/secret_value_parts.h"

namespace penlore {

namespace {

// "key" after one of these is as good as a secret word.
constexpr std::string_view kKeyOwners[] = {"api",     "private", "access",  "secret",
                                           "account", "master",  "signing", "encryption"};

// "key" after one of these names something that is no secret at all.
constexpr std::string_view kPublicKeyOwners[] = {
    "public", "pub",     "primary",  "foreign", "sort",   "partition", "cache",  "hash",
    "idempotency", "object", "s3", "map",    "lookup", "translation", "i18n", "row",
    "index",  "unique",  "composite", "routing", "shard", "group",     "dedup",  "dedupe",
    "range",  "item",    "cursor",   "page",    "next",   "sequence",  "id",     "sign",
    "ssh",    "gpg",     "pgp",      "host",    "search", "field",     "column", "table",
    "storage", "registry", "icon",   "menu",    "hot",    "short",     "shortcut"};
// Of those, the kinds of a service: with a word before them that names the
// service, its key is the service's ("AZURE_SEARCH_KEY", "azure_storage_key"),
// where alone they own a key to search or store by ("search_key").
constexpr std::string_view kServiceKinds[] = {"search", "storage"};

// Words that may follow the secret word and still name its value.
constexpr std::string_view kFormWords[] = {"key",  "value", "data", "b64",    "base64", "hex",
                                           "plain", "raw",  "str",  "string", "base",   "text"};

}  // namespace

bool word_ends_with(std::string_view word, std::string_view lower) {
  return word.size() >= lower.size() && word_is(word.substr(word.size() - lower.size()), lower);
}

NameWords::NameWords(std::string_view name) {
  // Where the word began, and its capitals since: "PANToken" is "PAN" and
  // "Token".
  size_t start = 0;
  size_t capitals = 0;
  char previous = 0;
  const auto close = [&](size_t end) {
    if (end > start) push(name.substr(start, end - start));
    capitals = 0;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_' || c == '-' || c == '.' || c == ':' || c == '$' || c == '@') {
      close(i);
      start = i + 1;
    } else {
      if (is_ascii_upper(c) && (is_ascii_lower(previous) || is_ascii_digit(previous))) {
        close(i);
        start = i;
      }
      if (is_ascii_lower(c) && is_ascii_upper(previous) && capitals >= 2 && capitals == i - start) {
        close(i - 1);
        start = i - 1;
        capitals = 1;
      }
      if (is_ascii_upper(c)) ++capitals;
    }
    previous = c;
  }
  close(name.size());
}

void NameWords::push(std::string_view word) {
  if (size_ < kInline) {
    inline_[size_] = word;
  } else {
    if (size_ == kInline) more_.assign(inline_.begin(), inline_.end());
    more_.push_back(word);
  }
  ++size_;
}

bool names_a_secret(std::string_view raw) {
  // A colon written as a URL writes it ("username%3Apassword").
  std::string decoded;
  std::string_view value = bare_value(raw);
  if (value.find("%3") != std::string_view::npos) {
    decoded = value;
    for (size_t at = decoded.find("%3"); at != std::string::npos; at = decoded.find("%3", at)) {
      if (at + 2 < decoded.size() && (decoded[at + 2] == 'A' || decoded[at + 2] == 'a')) {
        decoded.replace(at, 3, ":");
      } else {
        ++at;
      }
    }
    value = decoded;
  }
  if (value.empty() || value.size() > 64) return false;
  bool letter = false;
  for (char c : value) {
    if (is_ascii_letter(c)) {
      letter = true;
    } else if (c != '_' && c != '-' && c != '.' && c != ':') {
      return false;
    }
  }
  if (!letter || !kSecretNameMarkers.in(value)) return false;
  for (std::string_view word : NameWords(value)) {
    if (is_secret_word(word) || word_is(word, "key")) return true;
  }
  return false;
}

NameSays name_says_secret(std::string_view name) {
  const NameWords words(name);
  NameSays says_most = NameSays::nothing;
  for (size_t i = 0; i < words.size(); ++i) {
    // A count after a word names the same secret: "dbPassword2", "token04".
    const std::string_view word = without_count(words[i]);
    NameSays says = NameSays::nothing;
    if (word_is(word, "pass")) {
      // A compiler's or a test's pass as well as a password.
      says = NameSays::loose;
    } else if (is_secret_word(word)) {
      says = NameSays::strong;
      // "auth" alone at the end (npm's `_auth`), not "auth_mode".
      if (word_is(word, "auth") && i + 1 != words.size()) says = NameSays::nothing;
    } else if (word_is(word, "key") && i > 0 && listed_word(kKeyOwners, words[i - 1])) {
      says = NameSays::strong;
    } else if (word_is(word, "key") && (i == 0 || !listed_word(kPublicKeyOwners, words[i - 1]) ||
                                         (i >= 2 && listed_word(kServiceKinds, words[i - 1])))) {
      // "key" alone too: a log's `Key=…`, a query's `key=…`.
      says = NameSays::weak;
    } else if (word_is(word, "pw") || word_is(word, "login") || word_is(word, "pat") ||
               (word_is(word, "id") && i > 0 && word_is(words[i - 1], "reporter"))) {
      // A login or a reporter's id that a service issued ("sonar.login"), a
      // personal access token ("GITLAB_PAT"; a pattern's "pat" in code).
      says = NameSays::weak;
    } else {
      for (std::string_view ending : kSecretEndings) {
        if (word.size() > ending.size() && word_ends_with(word, ending)) says = NameSays::strong;
      }
    }
    if (says == NameSays::nothing) continue;
    bool only_form_words = true;
    for (size_t j = i + 1; j < words.size() && only_form_words; ++j) {
      const bool digits =
          std::all_of(words[j].begin(), words[j].end(), [](char c) { return is_ascii_digit(c); });
      only_form_words = digits || listed_word(kFormWords, words[j]) || is_secret_word(words[j]);
    }
    if (only_form_words && says > says_most) says_most = says;
  }
  return says_most;
}

}  // namespace penlore
