#include "utils/secret_values.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "utils/redact.h"

namespace penlore {
namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return is_lower(c) || is_upper(c); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

char lower_ascii(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

template <typename List>
bool listed(const List& list, std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Words that say a value is a secret, alone or at the end of a longer name.
constexpr std::string_view kSecretWords[] = {
    "password", "passwd",     "pass",     "pwd",      "passphrase", "passcode",
    "secret",   "token",      "apikey",   "privatekey", "accesskey", "secretkey",
    "credential", "credentials", "auth"};
// A word that ends with one of these names a secret too ("SOFTLAYERAPIKEY",
// "iamapikey", "mytoken"); the shorter words ("pass", "auth") would end too
// many ordinary words ("bypass", "oauth").
constexpr std::string_view kSecretEndings[] = {"apikey",    "apitoken",   "accesstoken", "authtoken",
                                               "password",  "passwd",     "passphrase",  "secret",
                                               "secretkey", "privatekey", "accesskey",   "token"};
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
// Words that may follow the secret word and still name its value.
constexpr std::string_view kFormWords[] = {"key",  "value", "data", "b64",    "base64", "hex",
                                           "plain", "raw",  "str",  "string", "base",   "text"};
// Type names: a value that is one names a type, not a secret.
constexpr std::string_view kTypeWords[] = {
    "str",    "string", "String", "int",   "bool",    "boolean", "bytes",   "Any",     "number",
    "Optional", "object", "char",  "float", "double", "long",    "SecretStr", "Secret", "Token",
    "var",    "let",    "const",  "auto",  "Text"};
// Words a program uses for values it has not written: keywords and literals.
constexpr std::string_view kCodeWords[] = {
    "null",  "nil",   "None",      "NULL",   "none",  "true",     "false", "True",  "False",
    "undefined", "new", "await",   "this",   "self",  "super",    "function", "lambda", "fn",
    "async", "typeof", "not",      "yield",  "sizeof", "nullptr", "default"};

bool is_secret_word(std::string_view word) { return listed(kSecretWords, word); }

}  // namespace

std::string_view bare_value(std::string_view value) {
  while (!value.empty() && std::string_view("\"'`").find(value.front()) != std::string_view::npos) {
    value.remove_prefix(1);
  }
  while (!value.empty() &&
         std::string_view("\"'`.,;:!?)]}").find(value.back()) != std::string_view::npos) {
    value.remove_suffix(1);
  }
  return value;
}

std::vector<std::string> name_words(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  char previous = 0;
  for (char c : name) {
    if (c == '_' || c == '-' || c == '.' || c == ':' || c == '$' || c == '@') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      if (is_upper(c) && (is_lower(previous) || is_digit(previous)) && !word.empty()) {
        words.push_back(std::move(word));
        word.clear();
      }
      word += lower_ascii(c);
    }
    previous = c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool names_a_secret(std::string_view raw) {
  const std::string_view value = bare_value(raw);
  if (value.empty() || value.size() > 64) return false;
  bool letter = false;
  for (char c : value) {
    if (is_letter(c)) {
      letter = true;
    } else if (c != '_' && c != '-' && c != '.') {
      return false;
    }
  }
  if (!letter) return false;
  for (const std::string& word : name_words(value)) {
    if (is_secret_word(word) || word == "key") return true;
  }
  return false;
}

namespace {

// `{name}`, `{0}`: a format string's field.
bool is_format_field(std::string_view value) {
  if (value.size() < 2 || value.front() != '{' || value.back() != '}') return false;
  return std::all_of(value.begin() + 1, value.end() - 1,
                     [](char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; });
}

}  // namespace

bool is_stand_in(std::string_view raw) {
  const std::string_view value = bare_value(raw);
  if (value.find_first_not_of(" \t") == std::string_view::npos) return true;
  const char first = value.front();
  if (first == '<' || first == '$' || first == '%' || first == '*' || value.starts_with("{{") ||
      value.starts_with("[[") || value.starts_with("#{") || is_format_field(value)) {
    return true;
  }
  if (value.size() >= 3 &&
      std::all_of(value.begin(), value.end(), [&](char c) { return c == first; })) {
    return true;
  }
  const std::string lower = lower_text(value);
  for (std::string_view marker :
       {"xxx", "***", "changeme", "change_me", "change-me", "example", "placeholder", "redacted",
        "process.env", "os.environ", "getenv(", "env("}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  if (lower.starts_with("your") || lower.starts_with("my_") || lower.starts_with("my-")) return true;
  for (std::string_view word : {"null", "none", "nil", "true", "false", "undefined", "required",
                                "optional", "string", "empty", "dummy", "todo", "n/a"}) {
    if (lower == word) return true;
  }
  return false;
}

bool is_placeholder(std::string_view value) { return is_stand_in(value) || names_a_secret(value); }

bool is_placeholder_token(std::string_view token) {
  const std::string lower = lower_text(token);
  for (std::string_view marker : {"xxxx", "<", "${", "{{", "your", "..."}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  // A run of one character: "ghp_000000…", "AKIAAAAAAAAAAAAAAAAA".
  size_t run = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    run = i > 0 && token[i] == token[i - 1] ? run + 1 : 1;
    if (run >= 6) return true;
  }
  return false;
}

bool looks_generated(std::string_view body) {
  size_t upper = 0, lower = 0;
  for (char c : body) {
    if (is_digit(c)) return true;
    if (is_upper(c)) ++upper;
    if (is_lower(c)) ++lower;
  }
  // Random letters: about as many of each case; an identifier's capitals
  // only start its words.
  return std::min(upper, lower) * 4 >= upper + lower && upper + lower > 0;
}

bool is_word_like(std::string_view identifier) {
  if (identifier.empty()) return false;
  const char first = identifier.front();
  if (!is_letter(first) && first != '_' && first != '$') return false;
  char previous = 0;
  for (char c : identifier) {
    if (!is_letter(c) && !is_digit(c) && c != '_' && c != '$') return false;
    // A digit inside a word ("Tr0ub4dor"): written, not named.
    if (is_letter(c) && is_digit(previous)) return false;
    previous = c;
  }
  return true;
}

NameSays name_says_secret(std::string_view name) {
  const std::vector<std::string> words = name_words(name);
  NameSays says_most = NameSays::nothing;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    NameSays says = NameSays::nothing;
    if (is_secret_word(word)) {
      says = NameSays::strong;
      // "auth" alone at the end (npm's `_auth`), not "auth_mode".
      if (word == "auth" && i + 1 != words.size()) says = NameSays::nothing;
    } else if (word == "key" && i > 0 && listed(kKeyOwners, words[i - 1])) {
      says = NameSays::strong;
    } else if (word == "key" && i > 0 && !listed(kPublicKeyOwners, words[i - 1])) {
      says = NameSays::weak;
    } else if (word == "pw") {
      says = NameSays::weak;
    } else {
      for (std::string_view ending : kSecretEndings) {
        if (word.size() > ending.size() && word.ends_with(ending)) says = NameSays::strong;
      }
    }
    if (says == NameSays::nothing) continue;
    bool only_form_words = true;
    for (size_t j = i + 1; j < words.size() && only_form_words; ++j) {
      const bool digits =
          std::all_of(words[j].begin(), words[j].end(), [](char c) { return is_digit(c); });
      only_form_words = digits || listed(kFormWords, words[j]) || is_secret_word(words[j]);
    }
    if (only_form_words && says > says_most) says_most = says;
  }
  return says_most;
}

bool is_code_value(std::string_view run) {
  std::string_view value = run;
  while (!value.empty() && std::string_view(",;)]}").find(value.back()) != std::string_view::npos) {
    value.remove_suffix(1);
  }
  if (value.empty()) return false;
  if (listed(kCodeWords, value) || listed(kTypeWords, value)) return true;
  // An expression, a collection, a reference or an instance variable.
  if (std::string_view("([{!&@").find(value.front()) != std::string_view::npos) return true;
  size_t end = 0;
  while (end < value.size() &&
         (is_letter(value[end]) || is_digit(value[end]) || value[end] == '_' || value[end] == '$')) {
    ++end;
  }
  const std::string_view identifier = value.substr(0, end);
  if (identifier.empty() || is_digit(identifier.front())) return false;
  const std::string_view rest = value.substr(end);
  if (rest.starts_with('(') || rest.starts_with("::") || rest.starts_with("->") ||
      rest.starts_with("?.") || rest.starts_with("!.")) {
    return true;
  }
  const bool member =
      rest.size() >= 2 && rest[0] == '.' && (is_letter(rest[1]) || rest[1] == '_' || rest[1] == '$');
  // A member, an index or a generic type's arguments ("useState<string").
  if (member || rest.starts_with('[') || rest.starts_with('<')) return is_word_like(identifier);
  if (!rest.empty() || !is_word_like(identifier)) return false;
  // A lone identifier: several words (snake_case, lowerCamelCase,
  // SCREAMING_CASE) or a secret word itself; one plain word ("hunter2",
  // "correcthorsebattery", "SuperSecret") is written out.
  const std::vector<std::string> words = name_words(identifier);
  if (words.size() == 1) return is_secret_word(words.front());
  // Random letters change case every letter or two ("aBcDeFgH"); the words
  // of a name are longer.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].size() < 2) return false;
  }
  return identifier.find('_') != std::string_view::npos || is_lower(identifier.front());
}

ScannedValue scan_value(std::string_view text, size_t pos, bool written_out) {
  ScannedValue value;
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  if (pos >= text.size() || is_line_end(text[pos])) return value;
  // A string's prefix: f"…", rb'…', @"…", $"…".
  size_t quote_at = pos;
  while (quote_at < text.size() && quote_at - pos < 2 &&
         std::string_view("fFrRbBuU").find(text[quote_at]) != std::string_view::npos) {
    ++quote_at;
  }
  if (quote_at == pos && quote_at < text.size() && (text[quote_at] == '@' || text[quote_at] == '$')) {
    ++quote_at;
  }
  if (quote_at < text.size() &&
      std::string_view("\"'`").find(text[quote_at]) != std::string_view::npos) {
    const std::string_view prefix = text.substr(pos, quote_at - pos);
    const char quote = text[quote_at];
    const bool raw = quote == '`' || prefix.find_first_of("rR@") != std::string_view::npos;
    size_t i = quote_at + 1;
    bool closed = false;
    while (i < text.size() && !is_line_end(text[i])) {
      if (!raw && text[i] == '\\' && i + 1 < text.size() && !is_line_end(text[i + 1])) {
        i += 2;
        continue;
      }
      if (text[i] == quote) {
        closed = true;
        break;
      }
      ++i;
    }
    value.quoted = true;
    value.text = text.substr(quote_at + 1, i - quote_at - 1);
    value.mask_begin = quote_at + 1;
    value.mask_end = i;
    // Fields filled in when the program runs: f"{x}", `${x}`, $"{x}".
    const bool fields =
        (prefix.find_first_of("fF$") != std::string_view::npos && value.text.find('{') != std::string_view::npos) ||
        (quote == '`' && value.text.find("${") != std::string_view::npos);
    bool joined = false;
    if (closed) {
      size_t after = i + 1;
      while (after < text.size() && is_blank(text[after])) ++after;
      const std::string_view rest = text.substr(after);
      joined = (rest.starts_with('+') && !rest.starts_with("+=")) || rest.starts_with("% ") ||
               rest.starts_with("%(") || rest.starts_with(".format(") || rest.starts_with("||") ||
               rest.starts_with("??");
    }
    if (fields || joined) {
      value.kind = ValueKind::code;
    } else if (is_stand_in(value.text)) {
      value.kind = ValueKind::placeholder;
    } else if (names_a_secret(value.text)) {
      value.kind = ValueKind::named;
    } else {
      value.kind = ValueKind::literal;
    }
    return value;
  }
  size_t end = pos;
  while (end < text.size() && !is_blank(text[end]) && !is_line_end(text[end]) &&
         std::string_view("\"'`;&,").find(text[end]) == std::string_view::npos) {
    ++end;
  }
  if (end == pos) return value;
  value.text = text.substr(pos, end - pos);
  value.mask_begin = pos;
  value.mask_end = end;
  size_t next = end;
  while (next < text.size() && is_blank(text[next])) ++next;
  size_t word_end = next;
  while (word_end < text.size() && is_letter(text[word_end])) ++word_end;
  if (next > end && word_end > next &&
      (word_end == text.size() || !(is_digit(text[word_end]) || text[word_end] == '_'))) {
    value.next_word = text.substr(next, word_end - next);
  }
  value.kind = classify_unquoted(value.text, written_out);
  return value;
}

ValueKind classify_unquoted(std::string_view run, bool written_out) {
  if (is_stand_in(run)) return ValueKind::placeholder;
  const std::string_view word = bare_value(run);
  // A secret word alone ("Password = secret") is a name; a longer
  // identifier that holds one ("new_password") is code, unless it cannot be
  // ("x-api-key").
  if (names_a_secret(word) && name_words(word).size() == 1) return ValueKind::named;
  if (!written_out && is_code_value(run)) return ValueKind::code;
  if (names_a_secret(word)) return ValueKind::named;
  return ValueKind::literal;
}

bool prose_goes_on(std::string_view value, std::string_view next_word) {
  return !value.empty() && !next_word.empty() &&
         std::all_of(value.begin(), value.end(), [](char c) { return is_lower(c); });
}

bool is_uuid(std::string_view value) {
  if (value.size() != 36) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return false;
    if (!dash && !is_digit(c) && !(lower_ascii(c) >= 'a' && lower_ascii(c) <= 'f')) return false;
  }
  return true;
}

double entropy_bits(std::string_view value) {
  std::array<int, 256> counts{};
  for (unsigned char c : value) ++counts[c];
  double bits = 0;
  for (int count : counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / static_cast<double>(value.size());
    bits -= p * std::log2(p);
  }
  return bits;
}

namespace {

bool is_url_or_path(std::string_view value) {
  return value.find("://") != std::string_view::npos || value.starts_with('/') ||
         value.starts_with("~/") || value.starts_with("./") || value.starts_with("../");
}

}  // namespace

bool looks_random(std::string_view raw, bool introduced) {
  const std::string_view value = bare_value(raw);
  if (value.size() < (introduced ? 8u : 16u) || value.size() > 256 || is_placeholder(value) ||
      is_url_or_path(value) || is_code_value(value)) {
    return false;
  }
  bool lower = false, upper = false, digit = false, other = false;
  for (char c : value) {
    if (is_lower(c)) {
      lower = true;
    } else if (is_upper(c)) {
      upper = true;
    } else if (is_digit(c)) {
      digit = true;
    } else {
      other = true;
    }
  }
  // Lower-case words joined by signs ("northwest-by-north") are prose.
  const int kinds = int(lower) + int(upper) + int(digit) + int(other);
  if (kinds < 2 || !(upper || digit)) return false;
  if (!introduced && !digit) return false;
  return entropy_bits(value) >= (introduced ? 2.5 : 3.0);
}

}  // namespace penlore
