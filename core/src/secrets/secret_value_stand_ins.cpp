#include <algorithm>
#include <iterator>
#include <string_view>

#include "secrets/secret_keys.h"
#include "secrets/secret_value_parts.h"

namespace penlore {

namespace {

// What may follow a template's field in a value (`{self.password}'`).
constexpr ByteSet kFieldTrail("\"'`,;)");

// What a stand-in's value holds ("xxx", "YOUR_API_KEY_EXAMPLE", "os.environ").
constexpr Markers kStandInMarkers({"xxx", "***", "changeme", "change_me", "change-me", "example",
                                       "placeholder", "redacted", "process.env", "os.environ", "getenv(",
                                       "env("});

// What a stand-in's token holds.
constexpr Markers kPlaceholderTokenMarkers({"xxxx", "<", "${", "{{", "your", "..."});

// A deployment template's function in YAML's tag form (`!Ref DBPassword`,
// `!GetAtt Db.Password`, `!Sub '…'`), as a template's YAML, JSON or XML
// writes it: the value comes from elsewhere when the template is deployed.
bool is_template_function(std::string_view value) {
  if (value.size() < 3 || value[0] != '!' || !is_ascii_upper(value[1])) return false;
  size_t end = 2;
  while (end < value.size() && is_ascii_letter(value[end])) ++end;
  return end == value.size() || is_blank_char(value[end]);
}

// Two runs in their order, one character of each in turn ("a1b2c3d4…"), 16
// characters or more.
bool interleaved_runs(std::string_view value) {
  return value.size() >= 16 && is_sequence(value, 0, 2) && is_sequence(value, 1, 2);
}

// Whether `b` follows `a` in one of in_order's orders.
bool neighbours_in_order(char a, char b) {
  if (b == a + 1) return (is_ascii_digit(a) && is_ascii_digit(b)) || (is_ascii_letter(a) && is_ascii_letter(b));
  if (a == '9' || a == '0') return b == '0' || b == 'a' || b == 'A';
  return one_of(a, "fFzZ") && (b == '0' || b == '1');
}

// An example's filler: a piece of the digits and letters in their order,
// 8 characters or more in one case, alone or after a provider's prefix of
// a few letters ("1234567890abcdef", "xoxp-1234567890", "ABCDEFGHIJ"), or
// two such runs in turn ("a1b2c3d4e5f6g7h8"); not a value that merely holds
// such runs ("012345abcdef": the digits stop before their end). With
// `letters_first`, the letters may come first too ("abcdef1234"): a value
// written after its name; a token's body after its provider's prefix is
// masked as the token it may be (`xoxp-…-abcdef0123`).
bool in_order(std::string_view value, bool letters_first) {
  if (interleaved_runs(value)) return true;
  const size_t separator = value.find_first_of("-_.");
  if (separator != std::string_view::npos) {
    const std::string_view prefix = value.substr(0, separator);
    if (prefix.size() < 2 || prefix.size() > 5 || !std::all_of(prefix.begin(), prefix.end(), is_ascii_letter)) {
      return false;
    }
    value.remove_prefix(separator + 1);
  }
  // Every order starts with two neighbours of it: most values fail here.
  if (value.size() < 8 || !neighbours_in_order(value[0], value[1])) return false;
  static constexpr std::string_view kOrders[] = {
      "1234567890abcdefghijklmnopqrstuvwxyz", "0123456789abcdefghijklmnopqrstuvwxyz",
      "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
      // The letters first: the hexadecimal ones or all of them.
      "abcdef1234567890", "abcdef0123456789", "ABCDEF1234567890", "ABCDEF0123456789",
      "abcdefghijklmnopqrstuvwxyz1234567890", "abcdefghijklmnopqrstuvwxyz0123456789",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"};
  for (size_t i = 0; i < (letters_first ? std::size(kOrders) : 4); ++i) {
    const size_t at = kOrders[i].find(value.front());
    if (at != std::string_view::npos && kOrders[i].substr(at).starts_with(value)) return true;
  }
  return false;
}

// `{name}`, `{0}`, `{ password }`: a format string's or a template's field.
bool is_format_field(std::string_view value) {
  if (value.size() < 2 || value.front() != '{' || value.back() != '}') return false;
  // Blanks may stand inside the braces of a template's field (`{ password }`).
  std::string_view inner = value.substr(1, value.size() - 2);
  while (!inner.empty() && is_blank_char(inner.front())) inner.remove_prefix(1);
  while (!inner.empty() && is_blank_char(inner.back())) inner.remove_suffix(1);
  return std::all_of(inner.begin(), inner.end(),
                     [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.'; });
}

// Whether `${` or `$(` at `at` opens a lookup: a name (or a template's
// `{{`) then its closing brace, or a command then its parenthesis; not the
// `${` among a password's signs ("p${e]nob(…").
bool opens_lookup(std::string_view value, size_t at) {
  const char open = value[at + 1];
  size_t i = at + 2;
  if (open == '(') return value.find(')', i) != std::string_view::npos;
  while (i < value.size() && (is_blank_char(value[i]) || value[i] == '{' || one_of(value[i], "!#"))) ++i;
  const size_t name = i;
  while (i < value.size() && (is_ascii_letter(value[i]) || is_ascii_digit(value[i]) || value[i] == '_')) ++i;
  if (i == name && !(i < value.size() && one_of(value[i], "@*#?$!-"))) return false;
  // What may follow a name: its end, a default or a pattern (`:-`, `#`,
  // `%`, `/`), a member or an index (`.password`, `[0]`), a filter (`|`).
  return i < value.size() && (is_blank_char(value[i]) || one_of(value[i], "}:-=?+#%/^,.[|@*")) &&
         value.find('}', i) != std::string_view::npos;
}

// A shell's or a template's lookup anywhere in the value: `${A:-$B}`,
// `$(cat f)`, `-$POSTGRES_PASSWORD`; not a `$` among a password's signs
// ("Pa$$w0rd", "p${e]nob").
bool holds_lookup(std::string_view value) {
  if (value.find('$') == std::string_view::npos) return false;
  for (size_t at = value.find('$'); at != std::string_view::npos; at = value.find('$', at + 1)) {
    if (at + 1 < value.size() && (value[at + 1] == '{' || value[at + 1] == '(') && opens_lookup(value, at)) {
      return true;
    }
    if (at > 0 && value[at - 1] == '$') continue;
    size_t end = at + 1;
    while (end < value.size() && (is_ascii_upper(value[end]) || is_ascii_digit(value[end]) || value[end] == '_')) ++end;
    if (end - at > 3 && is_ascii_upper(value[at + 1]) && (end == value.size() || !is_ascii_lower(value[end]))) return true;
  }
  return false;
}

}  // namespace

bool is_stand_in(std::string_view raw) {
  // `{self.password}'`: a field whose brace bare_value would take.
  std::string_view fielded = raw;
  while (!fielded.empty() && kFieldTrail(fielded.back())) {
    fielded.remove_suffix(1);
  }
  while (!fielded.empty() && kQuotes(fielded.front())) {
    fielded.remove_prefix(1);
  }
  if (is_format_field(fielded)) return true;
  // A certificate or a public key, in base64 or URL-encoded: public.
  if (encodes_public_block(raw)) return true;
  // A private key's block whose body holds no key ("-----BEGIN PRIVATE
  // KEY-----\n...\n-----END PRIVATE KEY-----").
  if (raw.size() >= 30) {
    const size_t begin = raw.find("BEGIN ");
    if (begin != std::string_view::npos && raw.find("PRIVATE KEY", begin) != std::string_view::npos) {
      return !holds_key_material(key_block_body(raw.substr(begin)));
    }
  }
  // An elided value: `sk_test_...`, `ghp_…`.
  if (fielded.ends_with("...") || fielded.ends_with("\u2026")) return true;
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
  if (holds_lookup(value) || is_template_function(value)) return true;
  if (kStandInMarkers.in(value) || in_order(value, true)) return true;
  static constexpr std::string_view kStarts[] = {"your", "my_", "my-"};
  for (std::string_view start : kStarts) {
    if (value.size() >= start.size() && word_is(value.substr(0, start.size()), start)) return true;
  }
  static constexpr std::string_view kWords[] = {"null",     "none",     "nil",    "true",  "false",
                                                "undefined", "required", "optional", "string", "empty",
                                                "dummy",    "todo",     "n/a"};
  return listed_word(kWords, value);
}

bool is_placeholder(std::string_view value) { return is_stand_in(value) || names_a_secret(value); }

bool is_placeholder_token(std::string_view token) {
  if (kPlaceholderTokenMarkers.in(token) || in_order(token, false)) return true;
  // A run of one character: "ghp_000000…", "AKIAAAAAAAAAAAAAAAAA".
  size_t run = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    run = i > 0 && token[i] == token[i - 1] ? run + 1 : 1;
    if (run >= 6) return true;
  }
  return false;
}

}  // namespace penlore
