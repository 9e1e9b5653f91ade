#include "secrets/secret_values.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "secrets/secret_keys.h"

namespace penlore {
namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The signs a value's scan tests at each character.
constexpr ByteSet kQuotes("\"'`");
constexpr ByteSet kTrailingPunctuation("\"'`.,;:!?)]}");
constexpr ByteSet kFieldTrail("\"'`,;)");
constexpr ByteSet kListEnd(",;)]}");
constexpr ByteSet kExpressionStart("([{!&@");
constexpr ByteSet kStringPrefix("fFrRbBuU");
// Besides a blank and a line's end.
constexpr ByteSet kEndsUnquoted("\"'`;&,");

// Most entries differ from the word in length or first letter, which are
// told apart without a call to compare the rest.
template <typename List>
bool listed(const List& list, std::string_view word) {
  return !word.empty() && std::any_of(std::begin(list), std::end(list), [&](std::string_view entry) {
           return entry.size() == word.size() && entry.front() == word.front() && entry == word;
         });
}

// `listed` for a word of a name, which keeps its own case.
template <typename List>
bool listed_word(const List& list, std::string_view word) {
  return std::any_of(std::begin(list), std::end(list), [&](std::string_view lower) { return word_is(word, lower); });
}

// What a stand-in's value holds ("xxx", "YOUR_API_KEY_EXAMPLE", "os.environ").
constexpr Markers kStandInMarkers({"xxx", "***", "changeme", "change_me", "change-me", "example",
                                       "placeholder", "redacted", "process.env", "os.environ", "getenv(",
                                       "env("});
// What a stand-in's token holds.
constexpr Markers kPlaceholderTokenMarkers({"xxxx", "<", "${", "{{", "your", "..."});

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
// PowerShell's approved verbs, which start the name of every cmdlet
// ("Read-Host", "Get-Content", "ConvertTo-SecureString").
constexpr std::string_view kCmdletVerbs[] = {
    "Add",      "Approve",    "Assert",     "Backup",    "Block",      "Build",       "Checkpoint", "Clear",
    "Close",    "Compare",    "Complete",   "Compress",  "Confirm",    "Connect",     "Convert",    "ConvertFrom",
    "ConvertTo", "Copy",      "Debug",      "Deny",      "Deploy",     "Disable",     "Disconnect", "Dismount",
    "Edit",     "Enable",     "Enter",      "Exit",      "Expand",     "Export",      "Find",       "Format",
    "Get",      "Grant",      "Group",      "Hide",      "Import",     "Initialize",  "Install",    "Invoke",
    "Join",     "Limit",      "Lock",       "Measure",   "Merge",      "Mount",       "Move",       "New",
    "Open",     "Optimize",   "Out",        "Ping",      "Pop",        "Protect",     "Publish",    "Push",
    "Read",     "Receive",    "Redo",       "Register",  "Remove",     "Rename",      "Repair",     "Request",
    "Reset",    "Resize",     "Resolve",    "Restart",   "Restore",    "Resume",      "Revoke",     "Save",
    "Search",   "Select",     "Send",       "Set",       "Show",       "Skip",        "Split",      "Start",
    "Step",     "Stop",       "Submit",     "Suspend",   "Switch",     "Sync",        "Test",       "Trace",
    "Unblock",  "Undo",       "Uninstall",  "Unlock",    "Unprotect",  "Unpublish",   "Unregister", "Update",
    "Use",      "Wait",       "Watch",      "Write"};

// Words a program uses for values it has not written: keywords and literals.
constexpr std::string_view kCodeWords[] = {
    "null",  "nil",   "None",      "NULL",   "none",  "true",     "false", "True",  "False",
    "undefined", "new", "await",   "this",   "self",  "super",    "function", "lambda", "fn",
    "async", "typeof", "not",      "yield",  "sizeof", "nullptr", "default", "typename",
    "template", "struct", "class", "enum",   "union", "decltype", "static_cast", "reinterpret_cast",
    "const_cast", "dynamic_cast", "instanceof", "require", "import"};

bool is_secret_word(std::string_view word) { return listed_word(kSecretWords, word); }

// A word without the count after it ("password2", "String1", "token04"):
// up to three digits after two letters or more.
std::string_view without_count(std::string_view word) {
  size_t end = word.size();
  while (end > 0 && is_ascii_digit(word[end - 1]) && word.size() - end < 3) --end;
  if (end == word.size() || end < 2 || !is_ascii_letter(word[end - 1]) || !is_ascii_letter(word[end - 2])) return word;
  return word.substr(0, end);
}

// Characters in their order ("ABCDEFGH…", "1234567890", "abcdefgh"): nine
// in ten of the value's neighbours follow each other. An alphabet, never
// random. Read from its `first` character on, every `step`th.
bool is_sequence(std::string_view value, size_t first = 0, size_t step = 1) {
  if (first >= value.size()) return false;
  const size_t count = (value.size() - first + step - 1) / step;
  if (count < 8) return false;
  size_t breaks = 0;
  for (size_t i = first + step; i < value.size(); i += step) {
    const bool follows = value[i] == value[i - step] + 1 || (value[i - step] == '9' && value[i] == '0');
    if (!follows && ++breaks * 10 > count - 1) return false;
  }
  return true;
}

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

// An example's filler: a piece of the digits and letters in their order,
// 8 characters or more in one case, alone or after a provider's prefix of
// a few letters ("1234567890abcdef", "xoxp-1234567890", "ABCDEFGHIJ"), or
// two such runs in turn ("a1b2c3d4e5f6g7h8"); not a value that merely holds
// such runs ("012345abcdef").
bool in_order(std::string_view value) {
  if (interleaved_runs(value)) return true;
  const size_t separator = value.find_first_of("-_.");
  if (separator != std::string_view::npos) {
    const std::string_view prefix = value.substr(0, separator);
    if (prefix.size() < 2 || prefix.size() > 5 || !std::all_of(prefix.begin(), prefix.end(), is_ascii_letter)) {
      return false;
    }
    value.remove_prefix(separator + 1);
  }
  if (value.size() < 8) return false;
  for (std::string_view order : {"1234567890abcdefghijklmnopqrstuvwxyz", "0123456789abcdefghijklmnopqrstuvwxyz",
                                  "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
    const size_t at = order.find(value.front());
    if (at != std::string_view::npos && order.substr(at).starts_with(value)) return true;
  }
  return false;
}

// A count of bits in a name: "win32api", "base64url", "utf8str".
bool is_width(std::string_view digits) {
  constexpr std::string_view kWidths[] = {"8", "16", "32", "64", "128", "256", "512"};
  return listed(kWidths, digits);
}

}  // namespace

std::string_view bare_value(std::string_view value) {
  while (!value.empty() && kQuotes(value.front())) {
    value.remove_prefix(1);
  }
  while (!value.empty() && kTrailingPunctuation(value.back())) {
    value.remove_suffix(1);
  }
  return value;
}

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

namespace {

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

}  // namespace

namespace {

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
  if (kStandInMarkers.in(value) || in_order(value)) return true;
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
  if (kPlaceholderTokenMarkers.in(token) || in_order(token)) return true;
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
    if (is_ascii_digit(c)) return true;
    if (is_ascii_upper(c)) ++upper;
    if (is_ascii_lower(c)) ++lower;
  }
  // Random letters: about as many of each case; an identifier's capitals
  // only start its words.
  return std::min(upper, lower) * 4 >= upper + lower && upper + lower > 0;
}

bool is_word_like(std::string_view identifier) {
  if (identifier.empty()) return false;
  const char first = identifier.front();
  if (!is_ascii_letter(first) && first != '_' && first != '$') return false;
  size_t digits_from = std::string_view::npos;
  for (size_t i = 0; i < identifier.size(); ++i) {
    const char c = identifier[i];
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_' && c != '$') return false;
    if (is_ascii_digit(c)) {
      if (digits_from == std::string_view::npos) digits_from = i;
      continue;
    }
    // Digits inside a word ("Tr0ub4dor", "hunter2hunter2"): written, not
    // named; a capital after them starts the next word ("OAuth2Client"),
    // and a width goes with its word ("win32api", "base64url").
    if (digits_from != std::string_view::npos && is_ascii_lower(c) &&
        !is_width(identifier.substr(digits_from, i - digits_from))) {
      return false;
    }
    digits_from = std::string_view::npos;
  }
  return true;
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
    } else if (word_is(word, "key") && (i == 0 || !listed_word(kPublicKeyOwners, words[i - 1]))) {
      // "key" alone too: a log's `Key=…`, a query's `key=…`.
      says = NameSays::weak;
    } else if (word_is(word, "pw") || word_is(word, "login") ||
               (word_is(word, "id") && i > 0 && word_is(words[i - 1], "reporter"))) {
      // A login or a reporter's id that a service issued ("sonar.login").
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

namespace {

// Whether `identifier` then `rest` ('.' and more) reach into a member
// ("settings.API_KEY", "win32api.RegEnumKey"), not a dotted token
// ("s.ZC9Ecf4M5g9o34Q6"), whose second part is no name.
bool is_member_access(std::string_view identifier, std::string_view rest) {
  size_t member_end = 1;
  while (member_end < rest.size() && (is_ascii_letter(rest[member_end]) || is_ascii_digit(rest[member_end]) ||
                                      rest[member_end] == '_' || rest[member_end] == '$')) {
    ++member_end;
  }
  const std::string_view member = rest.substr(1, member_end - 1);
  return !member.empty() && !is_ascii_digit(member.front()) && is_word_like(identifier) && is_word_like(member) &&
         (member.size() > 1 || is_ascii_lower(member.front()));
}

// Whether a lone identifier is code: a keyword, a literal or a type, or a
// name of several words (snake_case, lowerCamelCase, SCREAMING_CASE) or a
// secret word itself; one plain word ("hunter2", "correcthorsebattery",
// "SuperSecret") is written out.
bool is_code_identifier(std::string_view identifier) {
  if (listed(kCodeWords, identifier) || listed(kTypeWords, identifier)) return true;
  if (!is_word_like(identifier)) return false;
  const NameWords words(identifier);
  if (words.size() == 1) return is_secret_word(words.front());
  // Random letters change case every letter or two ("aBcDeFgH"); the words
  // of a name are longer, but for a one-letter mark in front
  // ("kEnumerableProperty", "mValue").
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].size() < 2 && !(i == 0 && words[1].size() >= 3)) return false;
  }
  return identifier.find('_') != std::string_view::npos || is_ascii_lower(identifier.front());
}

// Whether the value's brackets nest, as code's do: every one that closes
// closes the last one opened (some may stay open where the run ends).
// "m{{h}o)p${e]nob(…" closes what it never opened: it is written, not code.
bool brackets_nest(std::string_view value) {
  std::array<char, 32> open{};
  size_t depth = 0;
  for (char c : value) {
    if (c == '(' || c == '[' || c == '{') {
      if (depth == open.size()) return true;
      open[depth++] = c;
    } else if (c == ')' || c == ']' || c == '}') {
      const char opener = c == ')' ? '(' : c == ']' ? '[' : '{';
      if (depth == 0 || open[depth - 1] != opener) return false;
      --depth;
    }
  }
  return true;
}

}  // namespace

bool is_code_value(std::string_view run) {
  std::string_view value = run;
  while (!value.empty() && kListEnd(value.back())) {
    value.remove_suffix(1);
  }
  if (value.empty()) return false;
  // An expression, a collection, a reference or an instance variable; an
  // atom or a symbol (`:crypto.strong_rand_bytes(32)`, `:default`).
  if (kExpressionStart(value.front())) return brackets_nest(value);
  if (value.size() > 1 && value.front() == ':' && is_ascii_lower(value[1])) return true;
  size_t end = 0;
  while (end < value.size() &&
         (is_ascii_letter(value[end]) || is_ascii_digit(value[end]) || value[end] == '_' || value[end] == '$')) {
    ++end;
  }
  const std::string_view identifier = value.substr(0, end);
  if (identifier.empty() || is_ascii_digit(identifier.front())) return false;
  const std::string_view rest = value.substr(end);
  if (rest.empty()) return is_code_identifier(value);
  // A PowerShell cmdlet's call: an approved verb, '-', a noun in capitals
  // that reads as words (not `Get-Xk9mQ2vLp7Rt`).
  const char next = rest.size() > 1 ? rest[1] : '\0';
  if (rest.size() > 2 && rest.front() == '-' && is_ascii_upper(next) && listed(kCmdletVerbs, identifier) &&
      is_word_like(rest.substr(1))) {
    return true;
  }
  // A call, a scope's or a pointer's member, an optional chain.
  if ((rest.front() == ':' && next == ':') || (rest.front() == '-' && next == '>') ||
      ((rest.front() == '?' || rest.front() == '!') && next == '.')) {
    return true;
  }
  if (rest.front() == '.') return is_member_access(identifier, rest);
  // A call, an index, a generic type's arguments ("useState<string") or a
  // composite literal ("Credentials{").
  if (rest.front() == '(') return brackets_nest(rest);
  if (rest.front() == '[' || rest.front() == '<' || rest.front() == '{') {
    return is_word_like(identifier) && brackets_nest(rest);
  }
  return false;
}

bool is_identifier_shaped(std::string_view value, bool counted) {
  if (!is_word_like(value)) return false;
  const NameWords words(value);
  if (words.empty()) return false;
  const auto letters_only = [](std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return is_ascii_letter(c); });
  };
  // One plain word, in any case ("Operator", "Whitespace").
  if (words.size() == 1) return letters_only(words.front());
  // Words of a name, digits only inside ("OAuth2ProviderUtils",
  // "KRB4LEVEL") or a count at its end ("ConnectionString1"); a one-letter
  // mark may lead ("kEnumerableProperty"). Digits strewn through capitals
  // ("EYTJF5GNJF9GBA2…") are generated.
  if (!letters_only(counted ? without_count(words.back()) : words.back())) return false;
  size_t with_digits = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.size() < 2 && !(i == 0 && words[1].size() >= 3)) return false;
    size_t letters = 0;
    while (letters < word.size() && is_ascii_letter(word[letters])) ++letters;
    if (letters < word.size() && (letters < 2 || ++with_digits > 2)) return false;
  }
  return true;
}

namespace {

// Reads the string whose quote is at `quote_at`, after its `prefix` (f, rb,
// @, $): escapes read unless raw; cut short at the end of the line.
ScannedValue scan_quoted(std::string_view text, std::string_view prefix, size_t quote_at) {
  ScannedValue value;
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
  value.closed = closed;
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
    while (after < text.size() && is_blank_char(text[after])) ++after;
    const std::string_view rest = text.substr(after);
    joined = (rest.starts_with('+') && !rest.starts_with("+=")) || rest.starts_with("% ") ||
             rest.starts_with("%(") || rest.starts_with(".format(") || rest.starts_with("||") ||
             rest.starts_with("??");
  }
  value.kind = fields || joined ? ValueKind::code : ValueKind::literal;
  return value;
}

// Reads the unquoted run at `pos` up to a blank, a quote, ';', '&', ',' or
// a tag ("key=378765283</link>"), and the word after it on its line.
ScannedValue scan_unquoted(std::string_view text, size_t pos) {
  ScannedValue value;
  size_t end = pos;
  while (end < text.size() && !is_blank_char(text[end]) && !is_line_end(text[end]) && !kEndsUnquoted(text[end]) &&
         !(text[end] == '<' && end > pos)) {
    ++end;
  }
  if (end == pos) return value;
  value.text = text.substr(pos, end - pos);
  value.mask_begin = pos;
  value.mask_end = end;
  size_t next = end;
  while (next < text.size() && is_blank_char(text[next])) ++next;
  size_t word_end = next;
  while (word_end < text.size() && is_ascii_letter(text[word_end])) ++word_end;
  if (next > end && word_end > next &&
      (word_end == text.size() || !(is_ascii_digit(text[word_end]) || text[word_end] == '_'))) {
    value.next_word = text.substr(next, word_end - next);
  }
  value.kind = ValueKind::literal;
  return value;
}

// Reads the string whose quote at `pos` is escaped (`\"goodspec\"`): code
// that itself stands in a string of another language, up to the next
// escaped quote of the same kind or the end of the line.
ScannedValue scan_escaped_quoted(std::string_view text, size_t pos) {
  const char quote = text[pos + 1];
  size_t i = pos + 2;
  while (i < text.size() && !is_line_end(text[i]) && !(text[i] == '\\' && i + 1 < text.size() && text[i + 1] == quote)) {
    ++i;
  }
  ScannedValue value;
  value.quoted = true;
  value.closed = i < text.size() && text[i] == '\\';
  value.text = text.substr(pos + 2, i - pos - 2);
  value.mask_begin = pos + 2;
  value.mask_end = i;
  value.kind = ValueKind::literal;
  return value;
}

}  // namespace

ScannedValue scan_value_bounds(std::string_view text, size_t pos) {
  while (pos < text.size() && is_blank_char(text[pos])) ++pos;
  if (pos >= text.size() || is_line_end(text[pos])) return {};
  // Code inside a string of another language escapes its quotes and its
  // lookups: `\"goodspec\"`, `\$_POST[…]`.
  if (text[pos] == '\\' && pos + 1 < text.size()) {
    if (text[pos + 1] == '"' || text[pos + 1] == '\'') return scan_escaped_quoted(text, pos);
    if (text[pos + 1] == '$') ++pos;
  }
  // A string's prefix: f"…", rb'…', @"…", $"…".
  size_t quote_at = pos;
  while (quote_at < text.size() && quote_at - pos < 2 && kStringPrefix(text[quote_at])) {
    ++quote_at;
  }
  if (quote_at == pos && quote_at < text.size() && (text[quote_at] == '@' || text[quote_at] == '$')) {
    ++quote_at;
  }
  if (quote_at < text.size() && kQuotes(text[quote_at])) {
    return scan_quoted(text, text.substr(pos, quote_at - pos), quote_at);
  }
  return scan_unquoted(text, pos);
}

ValueKind classify_scanned(const ScannedValue& value, bool written_out) {
  if (value.kind != ValueKind::literal) return value.kind;
  if (!value.quoted) return classify_unquoted(value.text, written_out);
  if (is_stand_in(value.text)) return ValueKind::placeholder;
  if (names_a_secret(value.text)) return ValueKind::named;
  return ValueKind::literal;
}

ScannedValue scan_value(std::string_view text, size_t pos, bool written_out) {
  ScannedValue value = scan_value_bounds(text, pos);
  value.kind = classify_scanned(value, written_out);
  return value;
}

namespace {

// classify_unquoted, with `code` telling whether the run is code when that
// is asked (after the tests that come first).
template <typename Code>
ValueKind classify_unquoted_by(std::string_view run, Code code) {
  if (is_stand_in(run)) return ValueKind::placeholder;
  const std::string_view word = bare_value(run);
  // A secret word alone ("Password = secret") is a name; a longer
  // identifier that holds one ("new_password") is code, unless it cannot be
  // ("x-api-key").
  const bool named = names_a_secret(word);
  if (named && NameWords(word).size() == 1) return ValueKind::named;
  if (code()) return ValueKind::code;
  if (named) return ValueKind::named;
  return ValueKind::literal;
}

}  // namespace

ValueKind classify_unquoted(std::string_view run, bool written_out) {
  return classify_unquoted_by(run, [&] { return !written_out && is_code_value(run); });
}

ValueKind classify_unquoted_code(std::string_view run, bool code) {
  return classify_unquoted_by(run, [&] { return code; });
}

bool prose_goes_on(std::string_view value, std::string_view next_word) {
  return !value.empty() && !next_word.empty() && is_ascii_letter(value.front()) &&
         std::all_of(value.begin(), value.end(), [](char c) { return is_ascii_letter(c) || c == '-' || c == '\''; });
}

bool is_uuid(std::string_view value) {
  if (value.size() != 36) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return false;
    if (!dash && !is_ascii_digit(c) && !(lower_ascii(c) >= 'a' && lower_ascii(c) <= 'f')) return false;
  }
  return true;
}

bool is_integrity_digest(std::string_view text, size_t at) {
  struct Hash {
    std::string_view name;
    size_t bytes;
  };
  static constexpr Hash kHashes[] = {{"md5", 16},    {"sha1", 20},   {"sha224", 28},
                                     {"sha256", 32}, {"sha384", 48}, {"sha512", 64}};
  // The name: a word of at most six letters and digits, then '-'.
  size_t dash = at;
  while (dash < text.size() && dash - at <= 6 && (is_ascii_letter(text[dash]) || is_ascii_digit(text[dash]))) ++dash;
  if (dash >= text.size() || text[dash] != '-') return false;
  const std::string_view name = text.substr(at, dash - at);
  const auto hash = std::find_if(std::begin(kHashes), std::end(kHashes),
                                 [&](const Hash& h) { return word_is(name, h.name); });
  if (hash == std::end(kHashes)) return false;
  size_t end = dash + 1;
  bool hex = true;
  while (end < text.size() && (is_ascii_letter(text[end]) || is_ascii_digit(text[end]) || text[end] == '+' || text[end] == '/')) {
    hex = hex && is_ascii_hex(text[end]);
    ++end;
  }
  const size_t digits = end - dash - 1;
  size_t padding = 0;
  while (end < text.size() && text[end] == '=' && padding < 2) ++end, ++padding;
  if (end < text.size() && (is_ascii_letter(text[end]) || is_ascii_digit(text[end]) || one_of(text[end], "_-.+/="))) {
    return false;
  }
  if (hex && padding == 0 && digits == 2 * hash->bytes) return true;
  // Base64: a character for every six bits, padded to a multiple of four or not at all.
  const size_t unpadded = (hash->bytes * 8 + 5) / 6;
  return digits == unpadded && (padding == 0 || digits + padding == (hash->bytes + 2) / 3 * 4);
}

double entropy_bits(std::string_view value) {
  // Zero between calls: the second pass clears each count it reads, so
  // that a short value costs its own characters, not a table's.
  thread_local std::array<size_t, 256> counts{};
  for (unsigned char c : value) ++counts[c];
  double bits = 0;
  for (unsigned char c : value) {
    if (counts[c] == 0) continue;
    const double p = static_cast<double>(counts[c]) / static_cast<double>(value.size());
    bits -= p * std::log2(p);
    counts[c] = 0;
  }
  return bits;
}

namespace {

bool is_url_or_path(std::string_view value) {
  if (value.find("://") != std::string_view::npos || value.starts_with('/') || value.starts_with("~/") ||
      value.starts_with("./") || value.starts_with("../")) {
    return true;
  }
  // A name and the path it stands for: systemd's `token:/etc/app/token`, a
  // volume's `data:/var/lib/db`, `C:/Users`.
  const size_t colon = value.find(":/");
  return colon != std::string_view::npos && colon > 0 &&
         std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '-' || c == '.'; });
}

// `0x9f86d081884c7d65`, `1.3.6.1.5.5.7.3.1`, `10.0.0.1:8080`: a number, an
// object identifier, a version or an address.
bool is_number_literal(std::string_view value) {
  if ((value.starts_with("0x") || value.starts_with("0X")) && value.size() > 2) {
    return std::all_of(value.begin() + 2, value.end(), [](char c) {
      return is_ascii_digit(c) || (lower_ascii(c) >= 'a' && lower_ascii(c) <= 'f') || c == '\'' || c == '_';
    });
  }
  size_t dots = 0;
  for (char c : value) {
    if (c == '.' || c == ':') {
      ++dots;
    } else if (!is_ascii_digit(c)) {
      return false;
    }
  }
  return dots >= 2;
}

}  // namespace

namespace {

// A CSS name: words joined by '-' or '_' ("add-password", "btn_primary").
bool is_css_name(std::string_view name) {
  if (name.empty() || !(is_ascii_letter(name.front()) || name.front() == '_' || name.front() == '-')) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("-_", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && !is_word_like(part)) return false;
    start = end + 1;
  }
  return true;
}

// The elements of HTML, which a selector may name by type ("input#password",
// "span.value"); another word glued to an id or a class ("development#product")
// is no selector. A custom element's name holds a '-'.
bool is_element_name(std::string_view name) {
  static constexpr std::string_view kElements[] = {
      "a",      "abbr",    "article", "aside",    "audio",  "b",        "body",   "button", "canvas",
      "code",   "dd",      "details", "dialog",   "div",    "dl",       "dt",     "em",     "fieldset",
      "figure", "footer",  "form",    "h1",       "h2",     "h3",       "h4",     "h5",     "h6",
      "header", "html",    "i",       "iframe",   "img",    "input",    "label",  "li",     "link",
      "main",   "nav",     "ol",      "option",   "p",      "pre",      "section", "select", "small",
      "span",   "strong",  "svg",     "table",    "tbody",  "td",       "textarea", "th",    "thead",
      "tr",     "ul",      "video"};
  return name.find('-') != std::string_view::npos || listed_word(kElements, name);
}

// `#add-password`, `.form .password`, `input[type=password]`,
// `#login > button:hover`.
bool is_css_selector(std::string_view value) {
  bool marked = false;
  size_t i = 0;
  const auto name_end = [&](size_t from) {
    size_t end = from;
    while (end < value.size() && (is_ascii_letter(value[end]) || is_ascii_digit(value[end]) || value[end] == '-' ||
                                  value[end] == '_')) {
      ++end;
    }
    return end;
  };
  while (i < value.size()) {
    const char c = value[i];
    if (is_blank_char(c) || c == '>' || c == '+' || c == '~' || c == ',' || c == '*') {
      ++i;
    } else if (c == '#' || c == '.' || c == ':') {
      size_t from = i + 1;
      if (c == ':' && from < value.size() && value[from] == ':') ++from;
      const size_t end = name_end(from);
      if (!is_css_name(value.substr(from, end - from))) return false;
      marked = marked || c != ':';
      i = end;
      if (c == ':' && i < value.size() && value[i] == '(') {
        const size_t close = value.find(')', i);
        if (close == std::string_view::npos) return false;
        i = close + 1;
      }
    } else if (c == '[') {
      const size_t close = value.find(']', i);
      if (close == std::string_view::npos) return false;
      marked = true;
      i = close + 1;
    } else if (is_ascii_letter(c)) {
      const size_t end = name_end(i);
      if (!is_css_name(value.substr(i, end - i)) || !is_element_name(value.substr(i, end - i))) return false;
      i = end;
    } else {
      return false;
    }
  }
  return marked;
}

// "Password:", "Username or email:": a form's label.
bool is_label(std::string_view value) {
  if (value.size() < 2 || value.back() != ':') return false;
  value.remove_suffix(1);
  return std::all_of(value.begin(), value.end(), [](char c) { return is_ascii_letter(c) || is_blank_char(c); }) &&
         std::any_of(value.begin(), value.end(), [](char c) { return is_ascii_letter(c); });
}

}  // namespace

bool is_sentence(std::string_view value) {
  size_t words = 0;
  size_t start = 0;
  while (start < value.size()) {
    while (start < value.size() && is_blank_char(value[start])) ++start;
    size_t end = start;
    while (end < value.size() && !is_blank_char(value[end])) ++end;
    if (end == start) break;
    std::string_view word = value.substr(start, end - start);
    if (word.ends_with("\\n")) word.remove_suffix(2);
    word = bare_value(word);
    while (!word.empty() && one_of(word.front(), "(;-")) {
      word.remove_prefix(1);
    }
    if (!word.empty()) {
      // "non-zero", "it's": words too.
      if (!std::all_of(word.begin(), word.end(),
                       [](char c) { return is_ascii_letter(c) || c == '-' || c == '\''; }) ||
          !is_ascii_letter(word.front())) {
        return false;
      }
      ++words;
    }
    start = end;
  }
  return words >= 2 && has_blank(value);
}

namespace {

// A sentence that tells or asks something: a message, a label or a test's
// title ("Enter your password", "removes token", "optional; leave empty if
// not used."). It names a secret, ends as a sentence ends or starts by
// telling what to do; a passphrase ("open sesame", "value with quotes and
// spaces") does none of these.
bool is_message(std::string_view value) {
  if (!is_sentence(value)) return false;
  if (one_of(value.back(), ".!?:") || value.ends_with("\u2026")) return true;
  static constexpr std::string_view kImperatives[] = {
      "enter", "leave", "set",    "change", "replace", "fill", "put",      "insert",  "add",     "use",
      "type",  "copy",  "paste",  "click",  "see",     "choose", "confirm", "generate", "get",    "ask",
      "contact", "obtain", "request"};
  bool first = true;
  for (size_t start = 0; start < value.size();) {
    size_t end = value.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view word = bare_value(value.substr(start, end - start));
    if (!word.empty()) {
      if (first && listed_word(kImperatives, word)) return true;
      first = false;
      if (word.size() > 3 && (word.back() == 's' || word.back() == 'S')) word.remove_suffix(1);
      if (is_secret_word(word) || word_is(word, "key") || word_is(word, "login")) return true;
    }
    start = end + 1;
  }
  return false;
}

// "api/v1/token", "secret/data/prod": a path whose parts are names.
bool is_name_path(std::string_view value) {
  if (value.find('/') == std::string_view::npos || has_blank(value)) return false;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find_first_of("/-.", start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view part = value.substr(start, end - start);
    const bool field = part.size() >= 2 && ((part.front() == '{' && part.back() == '}') || part.front() == ':');
    if (!part.empty() && !field && !is_identifier_shaped(part) &&
        !std::all_of(part.begin(), part.end(), [](char c) { return is_ascii_digit(c); })) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// A call of a function or a member that a string holds for code to run
// (`"obj.aFunctionCall()"`, `"getpass()"`): a name, a dotted one too, then
// its arguments in brackets that close at the end.
bool is_call(std::string_view value) {
  if (value.size() < 3 || value.back() != ')' || !is_code_value(value)) return false;
  const size_t open = value.find('(');
  return open != std::string_view::npos && open > 0 && is_ascii_letter(value[open - 1]);
}

// A regular expression's marks: `\w`, `[^…]`, `(?:`, `.*`.
bool is_pattern(std::string_view value) {
  for (std::string_view mark : {"\\w", "\\d", "\\s", "\\b", "[^", "(?:", ".*", ".+", "\\."}) {
    if (value.find(mark) != std::string_view::npos) return true;
  }
  return value.size() > 2 && value.front() == '^' && value.back() == '$';
}

}  // namespace

bool is_code_string(std::string_view raw) {
  std::string_view value = raw;
  while (!value.empty() && is_blank_char(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_blank_char(value.back())) value.remove_suffix(1);
  if (value.empty()) return false;
  return is_css_selector(value) || is_label(value) || is_message(value) || is_url_or_path(value) ||
         is_name_path(value) || value.starts_with("arn:") || is_pattern(value) ||
         is_number_literal(value) || is_call(value);
}

namespace {


}  // namespace

bool looks_random(std::string_view raw, bool introduced) {
  const std::string_view value = bare_value(raw);
  if (value.size() < (introduced ? 8u : 16u) || value.size() > 256) return false;
  // `::member`, `:py:data:`: the rest of a name, not a value.
  if (value.front() == ':' || value.front() == '=') return false;
  bool lower = false, upper = false, digit = false, other = false;
  for (char c : value) {
    if (is_ascii_lower(c)) {
      lower = true;
    } else if (is_ascii_upper(c)) {
      upper = true;
    } else if (is_ascii_digit(c)) {
      digit = true;
    } else {
      other = true;
    }
  }
  // Lower-case words joined by signs ("northwest-by-north") are prose.
  const int kinds = int(lower) + int(upper) + int(digit) + int(other);
  if (kinds < 2 || !(upper || digit)) return false;
  if (!introduced && !digit) return false;
  // The classes first: they refuse most words at a glance.
  if (is_identifier_shaped(value) || is_code_value(value) || is_url_or_path(value) || is_placeholder(value) ||
      is_code_string(value) || is_sequence(value)) {
    return false;
  }
  return entropy_bits(value) >= (introduced ? 2.5 : 3.0);
}

size_t kinds_of_signs(std::string_view value) {
  std::array<bool, 256> seen{};
  size_t kinds = 0;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && !seen[byte]) {
      seen[byte] = true;
      ++kinds;
    }
  }
  return kinds;
}

bool has_blank(std::string_view text) {
  return text.find_first_of(" \t") != std::string_view::npos;
}

namespace {

// The longest run of a token's body between '_', '-' and '.': where a token
// keeps its secret.
std::string_view longest_part(std::string_view body) {
  std::string_view core;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find_first_of("_-.", start);
    if (end == std::string_view::npos) end = body.size();
    if (end - start > core.size()) core = body.substr(start, end - start);
    start = end + 1;
  }
  return core;
}

// A name's digits are widths and counts ("TruncF128toI128U",
// "NarrowUn32to16x4"): a run of two or more that is a width, the others
// single digits or widths.
bool digits_are_widths(std::string_view core) {
  bool width = false;
  bool other_run = false;
  for (size_t at = 0; at < core.size();) {
    if (!is_ascii_digit(core[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < core.size() && is_ascii_digit(core[end])) ++end;
    const std::string_view run = core.substr(at, end - at);
    if (run.size() >= 2 && is_width(run)) {
      width = true;
    } else if (run.size() >= 2) {
      other_run = true;
    }
    at = end;
  }
  return width && !other_run;
}

// How a body's characters stand when it is split into words as a name is
// ("With", "SHA", "RC", "Ecf", "z"): those in words of three letters or
// more, those in such words that can be spoken (a vowel), and its runs of
// digits.
struct WordShare {
  size_t in_words = 0;
  size_t in_spoken_words = 0;
  size_t digit_runs = 0;
};
WordShare word_share(std::string_view core) {
  WordShare share;
  size_t i = 0;
  while (i < core.size()) {
    if (is_ascii_digit(core[i])) {
      while (i < core.size() && is_ascii_digit(core[i])) ++i;
      ++share.digit_runs;
      continue;
    }
    size_t end = i;
    while (end < core.size() && is_ascii_upper(core[end])) ++end;
    // Capitals then lower case: the last capital starts the next word.
    if (end - i >= 2 && end < core.size() && is_ascii_lower(core[end])) --end;
    if (end - i <= 1) {
      while (end < core.size() && is_ascii_lower(core[end])) ++end;
    }
    if (end - i >= 3) {
      share.in_words += end - i;
      const std::string_view word = core.substr(i, end - i);
      if (word.find_first_of("aeiouAEIOU") != std::string_view::npos) share.in_spoken_words += end - i;
    }
    i = end > i ? end : i + 1;
  }
  return share;
}

}  // namespace

bool looks_generated_body(std::string_view body) {
  const std::string_view core = longest_part(body);
  if (core.size() < 16 || is_placeholder_token(core) || is_identifier_shaped(core)) return false;
  bool lower = false, upper = false, digit = false, hex_only = true;
  for (char c : core) {
    lower = lower || is_ascii_lower(c);
    upper = upper || is_ascii_upper(c);
    digit = digit || is_ascii_digit(c);
    hex_only = hex_only && is_ascii_hex(c) && !is_ascii_upper(c);
  }
  // A digest in a file's or a build's name is hexadecimal ("app-3f9a….js");
  // a written word has no digit.
  if (hex_only || !digit || entropy_bits(core) < 3.3) return false;
  if (digits_are_widths(core)) return false;
  // A name's letters stand in words of three or more ("256WithRSAEncryption",
  // "KMACWithSHAKE256"), generated letters mostly in shorter ones; words that
  // can be spoken ("Vertex", "Attrib" in "glVertexAttrib4fvNV") hold less of
  // a generated value than 2 in 5 of its characters.
  const WordShare share = word_share(core);
  if (upper && lower) {
    return share.in_words * 100 < core.size() * 64 && share.in_spoken_words * 100 < core.size() * 40;
  }
  // One case: digits strewn through, as a generated value has them
  // ("NRAA…", base 36), not a number at a name's end ("pilotattribute27").
  return core.size() >= 20 && share.digit_runs >= 3;
}

bool is_password_literal(std::string_view raw, size_t min_length) {
  const std::string_view value = bare_value(raw);
  if (value.size() < min_length || value.size() > 128 || has_blank(value) || is_placeholder(value) ||
      listed(kCodeWords, value) || is_number_literal(value) || is_url_or_path(value)) {
    return false;
  }
  // What documentation calls it: "the --username and --password options".
  for (std::string_view noun : {"option", "options", "flag", "flags", "argument", "arguments", "parameter",
                                "parameters", "switch", "instead"}) {
    if (value == noun) return false;
  }
  // A lookup of openssl's: `-passin env:VAR`, `file:path`, `fd:3`.
  if (value.starts_with("env:") || value.starts_with("file:") || value.starts_with("fd:")) return false;
  // A port, a range or an option: `-p 5432`, `-p 8080:80`, `-p -`.
  if (value.front() == '-' || std::all_of(value.begin(), value.end(), [](char c) {
        return is_ascii_digit(c) || c == ':' || c == '.' || c == '-' || c == '/';
      })) {
    return false;
  }
  return true;
}

std::string_view line_before(std::string_view text, size_t pos) {
  size_t start = pos;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  return text.substr(start, pos - start);
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank_char(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank_char(text.back())) text.remove_suffix(1);
  return text;
}

bool ends_with_keyword(std::string_view line, std::initializer_list<std::string_view> words) {
  const std::string_view trimmed = trim_blanks(line);
  if (trimmed.size() == line.size()) return false;
  for (std::string_view word : words) {
    if (trimmed.ends_with(word)) {
      const size_t at = trimmed.size() - word.size();
      if (at == 0 || !(is_ascii_letter(trimmed[at - 1]) || is_ascii_digit(trimmed[at - 1]) || trimmed[at - 1] == '_')) {
        return true;
      }
    }
  }
  return false;
}

bool is_comment_line(std::string_view line) {
  const std::string_view trimmed = trim_blanks(line);
  for (std::string_view mark : {"//", "/*", "*", "--", ";", "<!--", "%"}) {
    if (trimmed.starts_with(mark)) return true;
  }
  return trimmed.starts_with('#') &&
         (trimmed.size() == 1 || is_blank_char(trimmed[1]) || trimmed[1] == '#' || trimmed[1] == '\'');
}

bool in_string(std::string_view line, char quote) {
  bool open = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == quote) {
      open = !open;
    }
  }
  return open;
}

std::string_view unquoted(std::string_view value) {
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return value;
  const size_t close = value.find(value.front(), 1);
  return value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
}

}  // namespace penlore
