#include <algorithm>
#include <array>
#include <cstddef>

#include "secrets/secret_value_parts.h"

namespace penlore {

namespace {

// The signs a value's scan tests at each character.
constexpr ByteSet kListEnd(",;)]}");
constexpr ByteSet kExpressionStart("([{!&@");
constexpr ByteSet kStringPrefix("fFrRbBuU");
// Besides a blank and a line's end.
constexpr ByteSet kEndsUnquoted("\"'`;&,");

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

}  // namespace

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
  value.text = without_closing_angles(text, pos, text.substr(pos, end - pos));
  value.mask_begin = pos;
  value.mask_end = pos + value.text.size();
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

}  // namespace penlore
