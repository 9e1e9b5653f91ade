#include "secrets/secret_pairs.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "secrets/secret_checks.h"

namespace penlore {
namespace {

constexpr char kQuoteMarks[] = {'"', '\'', '`'};

// Whether the assignment that ends at `end` is a shell's or an environment
// file's: `NAME=value`, the name in capitals, no blank on either side of
// '=', where an unquoted value is written out, never code ("SECRET_KEY=
// super_secret_123"; code puts blanks around '=' or names in lower case:
// `password=db_password` as a call's argument).
bool shell_assignment(std::string_view text, size_t end) {
  if (end < 2 || end >= text.size() || text[end - 1] != '=' || text[end] == ' ' || text[end] == '\t') {
    return false;
  }
  size_t begin = end - 1;
  bool letter = false;
  while (begin > 0) {
    const char c = text[begin - 1];
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      break;
    }
    --begin;
  }
  if (!letter || end - 1 - begin < 2) return false;
  // The name stands alone, not at the end of a longer one ("a.B_KEY=").
  return begin == 0 || std::string_view("abcdefghijklmnopqrstuvwxyz.-$@").find(text[begin - 1]) ==
                           std::string_view::npos;
}

// Whether the name that starts at `name_begin` stands where no pair does:
// in a for-each loop's header (`for (Grant auth : grants)`), after a keyword
// that declares a type (`class SecretKey: Hashable`, `using OverloadToken
// =`), or inside a name joined by colons (an ARN's `…:secret:prod/db`;
// PowerShell's `$env:NAME` is a name of its own).
bool name_in_code(std::string_view text, size_t name_begin) {
  const std::string_view line = line_before(text, name_begin);
  const std::string_view trimmed = trim_blanks(line);
  for (std::string_view loop : {"for(", "for (", "foreach(", "foreach (", "for each"}) {
    if (trimmed.starts_with(loop)) return true;
  }
  if (ends_with_keyword(line, {"class", "struct", "enum", "interface", "protocol", "extension", "record",
                               "trait", "object", "type", "typealias", "using", "namespace", "union",
                               "typedef"})) {
    return true;
  }
  size_t before = line.size();
  while (before > 0 && (line[before - 1] == '"' || line[before - 1] == '\'' || line[before - 1] == '`')) {
    --before;
  }
  if (before < 2 || line[before - 1] != ':') return false;
  // PowerShell's environment drive names a variable: `$env:API_TOKEN = "…"`.
  const std::string_view drive = line.substr(0, before - 1);
  if (drive.size() >= 4 && drive[drive.size() - 4] == '$' && word_is(drive.substr(drive.size() - 3), "env")) {
    return false;
  }
  return std::isalnum(static_cast<unsigned char>(line[before - 2])) || line[before - 2] == '-';
}

// What follows an unquoted value on its line, blanks skipped.
char next_sign(std::string_view text, size_t end) {
  while (end < text.size() && is_blank_char(text[end])) ++end;
  return end < text.size() ? text[end] : '\n';
}

// Whether a pair's value is refused by its text alone, whatever its kind:
// a string that code keeps (a selector, a label, a message, a path, an ARN,
// a pattern or a number), or a directive's or a call's quoted argument
// (often a name or a message) that does not look generated.
bool pair_text_refused(PairForm form, std::string_view text) {
  if ((form == PairForm::spaced || form == PairForm::call || form == PairForm::argument) &&
      (has_blank(text) || !looks_random(text, true))) {
    return true;
  }
  return is_code_string(text);
}

// Whether a pair's value is refused whatever the name beside it: not written
// out, or refused by its text.
bool pair_value_refused(PairForm form, const ScannedValue& value) {
  if (value.kind != ValueKind::literal && value.kind != ValueKind::named) return true;
  return pair_text_refused(form, value.text);
}

// Where the value of a pair of `form` whose match ends at `end` starts, and
// whether it is written out (a shell's `NAME=value`); nothing where the
// operator is another's.
struct ValueStart {
  size_t from = 0;
  bool written_out = false;
};
std::optional<ValueStart> value_start(PairForm form, std::string_view text, size_t end) {
  switch (form) {
    case PairForm::assignment: {
      // `==`, `=>` and `=~` compare, map and match; they assign nothing.
      if (end < text.size() && text[end - 1] == '=' &&
          (text[end] == '=' || text[end] == '>' || text[end] == '~')) {
        return std::nullopt;
      }
      const bool written_out = shell_assignment(text, end);
      // A shell runs what backquotes hold: `PASSWORD=`pass show db``.
      if (written_out && text[end] == '`') return std::nullopt;
      return ValueStart{end, written_out};
    }
    case PairForm::colon:
      // `::`, `:=` and a URL's "://" are no pair, nor a shell's default
      // (`${TOKEN:-…}`, `${TOKEN:?…}`).
      if (end < text.size() && one_of(text[end], ":=/-?+")) return std::nullopt;
      return ValueStart{end, false};
    case PairForm::arrow:
    case PairForm::comparison:
      return ValueStart{end, false};
    case PairForm::spaced:
    case PairForm::call:
    case PairForm::argument:
      // The match ends with the value's opening quote.
      return ValueStart{end - 1, false};
    default:
      return std::nullopt;
  }
}

// The kind of a scanned value after a pair's operator. Code (a call, a
// member, an expression, a type) is refused unless it is a secret's word
// alone, as classify_unquoted tells: most unquoted values are code, refused
// here before the costlier tests of a stand-in.
ValueKind pair_value_kind(const ScannedValue& value, bool written_out) {
  if (value.quoted || written_out) return classify_scanned(value, written_out);
  const bool code = is_code_value(value.text);
  if (code) {
    const std::string_view word = bare_value(value.text);
    if (!names_a_secret(word) || NameWords(word).size() != 1) return ValueKind::code;
  }
  return classify_unquoted_code(value.text, code);
}

// Whether the name before the operator that ends at `end` is written with a
// `$` (`$password =`, `$db_pass .=`).
bool sigil_before(std::string_view text, size_t end) {
  size_t i = end;
  while (i > 0 && one_of(text[i - 1], "=:?+.|")) --i;
  while (i > 0 && is_blank_char(text[i - 1])) --i;
  const size_t name_end = i;
  while (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_')) --i;
  return i < name_end && i > 0 && text[i - 1] == '$';
}

// Whether an unquoted word after a pair's operator is a name that code puts
// there: code puts blanks around its '=' and names a variable there (`token
// = Punctuation`, `self.token += nextchar`); a type follows a declaration's
// ':' (`token: AuthToken;`, `credentials: Credentials,`). A secret's word
// alone ("password: secret") is still masked as a name. Digits that end the
// word are a password's (`password = CorrectHorse42`), not a name's count.
bool names_code_after(PairForm form, std::string_view text, size_t end, const ScannedValue& value) {
  const std::string_view word = bare_value(value.text);
  const bool name_shaped = is_identifier_shaped(word, false);
  if (form == PairForm::assignment && value.kind == ValueKind::literal && name_shaped &&
      (is_blank_char(text[value.mask_begin - 1]) || text[end - 2] == '+')) {
    // PHP and Perl write every variable with a `$`: after `$password =` a
    // word in lower case is written out, not a variable (a constant is in
    // capitals).
    return !(sigil_before(text, end) &&
             std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }));
  }
  return form == PairForm::colon && name_shaped &&
         (value.kind == ValueKind::literal || NameWords(word).size() > 1) &&
         ((word.front() >= 'A' && word.front() <= 'Z' && NameWords(word).size() > 1) ||
          one_of(next_sign(text, value.mask_end), ";,)=|?>[<{"));
}

// Whether the line before `end` holds what every word that says password
// itself holds ("pass", "pwd"): a cheap sign that names_a_password may say
// yes for the name before an operator that ends there.
bool password_word_before(std::string_view text, size_t end) {
  const std::string_view line = line_before(text, end);
  for (size_t at = line.find_first_of("pP"); at != std::string_view::npos; at = line.find_first_of("pP", at + 1)) {
    const std::string_view rest = line.substr(at);
    if ((rest.size() >= 4 && word_is(rest.substr(0, 4), "pass")) || (rest.size() >= 3 && word_is(rest.substr(0, 3), "pwd"))) {
      return true;
    }
  }
  return false;
}

// Whether the name's words say password itself, for which a shorter value
// is already one ("team10").
bool names_a_password(std::string_view name) {
  for (std::string_view word : NameWords(name)) {
    for (std::string_view ending : {"password", "passwd", "pwd", "passphrase", "passcode"}) {
      if (word_ends_with(word, ending)) return true;
    }
  }
  return false;
}

// The line of the pair's name up to the name, without the name's own
// opening quote (`"DATADOG_TOKEN", "…"`), which opens no message.
std::string_view line_of_name(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view text = match.text;
  std::string_view line = line_before(text, match.begin(rule.name_group));
  const size_t name_end = match.end(rule.name_group);
  if (!line.empty() && (line.back() == '"' || line.back() == '\'' || line.back() == '`') &&
      name_end < text.size() && text[name_end] == line.back()) {
    line.remove_suffix(1);
  }
  return line;
}

// Whether a quoted value that holds a blank runs to the end of its line
// without its closing quote: words a message goes on with, or a value not
// written out on this line (`TOKEN="invalid ending`).
bool cut_phrase(const ScannedValue& value) { return value.quoted && !value.closed && has_blank(value.text); }

// Whether the message the name stands in (`", clientSecret='" + …`) is
// closed inside the value: what follows its quote there is code.
bool closes_message(std::string_view line, const ScannedValue& value) {
  return std::any_of(std::begin(kQuoteMarks), std::end(kQuoteMarks), [&](char quote) {
    return in_string(line, quote) && value.text.find(quote) != std::string_view::npos;
  });
}

// The value after a pair's match, unless where it stands says code: the
// name in code (name_in_code), a value whose quote closes the message the
// name stands in or that holds the quote that does, or Go's `var name Type =
// …` (a type after the name only after `var` or `const`; elsewhere the first
// word is the type, as in `OAuth2Token principal = …`, and a type names
// nothing).
std::optional<ScannedValue> value_following(const SecretRule& rule, const RuleMatch& match,
                                            std::string_view line) {
  const std::string_view text = match.text;
  std::optional<ScannedValue> value = value_after(rule.form, text, match.end(0));
  if (!value || name_in_code(text, match.begin(rule.name_group)) || cut_phrase(*value)) return std::nullopt;
  if (value->quoted && value->mask_begin > 0 && in_string(line, text[value->mask_begin - 1])) {
    return std::nullopt;
  }
  if (closes_message(line, *value)) return std::nullopt;
  if (rule.form == PairForm::assignment) {
    const size_t name_end = match.end(rule.name_group);
    const std::string_view between = text.substr(name_end, match.end(0) - name_end);
    const std::string_view spaced = trim_blanks(between.substr(0, between.find_first_of(":=?+.|")));
    if (!spaced.empty() && spaced.find_first_of("\"'`]") == std::string_view::npos &&
        !ends_with_keyword(line, {"var", "const"})) {
      return std::nullopt;
    }
  }
  return value;
}

// The value between a pair's tags or in its value attribute (group 2); the
// tags must name the same element.
std::optional<ScannedValue> value_tagged(const SecretRule& rule, const RuleMatch& match) {
  if (rule.form == PairForm::element && match.group(1) != match.group(3)) return std::nullopt;
  const std::string_view text = match.text;
  size_t begin = match.begin(2);
  size_t stop = match.end(2);
  while (begin < stop && one_of(text[begin], " \t\r\n")) ++begin;
  while (stop > begin && one_of(text[stop - 1], " \t\r\n")) --stop;
  ScannedValue value;
  value.text = text.substr(begin, stop - begin);
  value.quoted = true;
  value.closed = true;
  value.mask_begin = begin;
  value.mask_end = stop;
  value.kind = value.text.empty()           ? ValueKind::none
               : is_stand_in(value.text)    ? ValueKind::placeholder
               : names_a_secret(value.text) ? ValueKind::named
                                            : ValueKind::literal;
  return value;
}

// The verdict of a written-out value (or a secret's name) beside a name
// that `says` secret, on a `line` (up to the name) of its own; `setting`: a
// shell's or an environment file's `NAME=value`.
Verdict pair_verdict(std::string_view name, NameSays says, const ScannedValue& value, std::string_view line,
                     bool setting, const RuleMatch& match) {
  // An unquoted value ends before the brackets it stands in.
  size_t mask_end = value.mask_end;
  if (!value.quoted) {
    while (mask_end > value.mask_begin && one_of(match.text[mask_end - 1], ")]}")) {
      --mask_end;
    }
  }
  const std::string_view literal = bare_value(value.text);
  // A secret's name where its value goes ("Password = secret") is masked,
  // as git's messages always had it, but is none.
  if (value.kind == ValueKind::named) {
    if (says == NameSays::weak || says == NameSays::loose) return {};
    return masked({{value.mask_begin, mask_end}}, false);
  }
  if (says == NameSays::weak) {
    // "…_pw", "…_key": a generated value only ("cloudant_pw", "stripe_key";
    // not "sort_key = created_at" nor an id).
    if (!looks_random(literal, false) || is_uuid(literal)) return {};
    return masked({{value.mask_begin, mask_end}}, true);
  }
  // A comment's words and a compiler's pass are no secret unless random; a
  // pass's value of many kinds of signs is written out all the same, and so
  // is a setting commented out (`# DB_PASS=…`), which is no prose.
  const bool in_words = (is_comment_line(line) && !setting) || in_string(line, '"') || in_string(line, '\'');
  if ((says == NameSays::loose || in_words) && !looks_random(literal, true) &&
      !(says == NameSays::loose && !in_words && kinds_of_signs(literal) >= 3)) {
    return {};
  }
  return masked({{value.mask_begin, mask_end}}, literal.size() >= (names_a_password(name) ? 6u : 8u));
}

// What a name says where it stands: a shell's or an environment file's
// variable (`DB_PASS=…`) and a URL's query parameter (`?userpass=…`) name no
// compiler's or test's pass, so a word that ends in "pass" at the name's end
// names a password there.
NameSays name_says_where(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view name = match.group(rule.name_group);
  const NameSays says = name_says_secret(name);
  if (says == NameSays::strong || rule.form != PairForm::assignment) return says;
  const size_t name_begin = match.begin(rule.name_group);
  const bool query = name_begin > 0 && one_of(match.text[name_begin - 1], "?&");
  if (!query && !shell_assignment(match.text, match.end(0))) return says;
  const NameWords words(name);
  if (words.empty() || !word_ends_with(words.back(), "pass")) return says;
  static constexpr std::string_view kWordsEndingInPass[] = {"bypass",   "compass",   "encompass", "trespass",
                                                            "overpass", "underpass", "surpass"};
  return std::any_of(std::begin(kWordsEndingInPass), std::end(kWordsEndingInPass),
                     [&](std::string_view word) { return word_is(words.back(), word); })
             ? says
             : NameSays::strong;
}

// A name and value pair: the name says secret and the value is written out.
Verdict judge_pair(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view name = match.group(rule.name_group);
  const NameSays says = name_says_where(rule, match);
  if (says == NameSays::nothing) return {};
  const std::string_view line = line_of_name(rule, match);
  const std::optional<ScannedValue> value =
      value_follows(rule.form) ? value_following(rule, match, line) : value_tagged(rule, match);
  if (!value || pair_value_refused(rule.form, *value) || (value->password_only && !names_a_password(name))) {
    return {};
  }
  if (rule.form == PairForm::colon && !value->quoted && prose_goes_on(value->text, value->next_word)) {
    return {};
  }
  const bool setting = rule.form == PairForm::assignment && shell_assignment(match.text, match.end(0));
  return pair_verdict(name, says, *value, line, setting, match);
}

// A pair whose value follows its match is refused by that value, found
// from the match's end.
std::optional<Verdict> pair_by_bounds(const SecretRule& rule, std::string_view text, size_t, size_t end) {
  if (!value_after(rule.form, text, end)) return Verdict{};
  return std::nullopt;
}

}  // namespace

bool quoted_form(PairForm form) {
  return form == PairForm::comparison || form == PairForm::spaced || form == PairForm::call ||
         form == PairForm::argument;
}

bool value_follows(PairForm form) {
  return form == PairForm::assignment || form == PairForm::colon || form == PairForm::arrow ||
         quoted_form(form);
}

// Every condition must hold, so the cheap ones and those that refuse most
// values come before the value is classified.
std::optional<ScannedValue> value_after(PairForm form, std::string_view text, size_t end) {
  const std::optional<ValueStart> start = value_start(form, text, end);
  if (!start) return std::nullopt;
  ScannedValue value = scan_value_bounds(text, start->from);
  if (value.kind != ValueKind::literal) return std::nullopt;
  if (quoted_form(form) && !value.quoted) return std::nullopt;
  // A quoted value is mostly refused by its text (a message, a label, a
  // selector, not random), an unquoted one by its kind (code).
  if (value.quoted && pair_text_refused(form, value.text)) return std::nullopt;
  value.kind = pair_value_kind(value, start->written_out);
  bool code = value.kind == ValueKind::code;
  if (!code && value.kind != ValueKind::literal && value.kind != ValueKind::named) return std::nullopt;
  code = code || (!value.quoted && !start->written_out && names_code_after(form, text, end, value));
  if (code) {
    // A word that reads as a password is one after a password's name,
    // which the pair's judge knows: only a line with such a name before the
    // operator may have one.
    const std::string_view word = bare_value(value.text);
    if (value.quoted || !letters_and_digits(word) || !password_word_before(text, end) || !reads_as_password(word)) {
      return std::nullopt;
    }
    value.kind = ValueKind::literal;
    value.password_only = true;
  }
  if (!value.quoted && pair_text_refused(form, value.text)) return std::nullopt;
  return value;
}

namespace check {
const ValueCheck pair_assigned{judge_pair, LineSign::assigned_value, pair_by_bounds};
const ValueCheck pair_colon{judge_pair, LineSign::colon_value, pair_by_bounds};
const ValueCheck pair_arrow{judge_pair, LineSign::arrow_value, pair_by_bounds};
const ValueCheck pair_compared{judge_pair, LineSign::compared_value, pair_by_bounds};
const ValueCheck pair_quoted{judge_pair, LineSign::quoted_value, pair_by_bounds};
const ValueCheck pair_tagged{judge_pair, LineSign::literals};
}  // namespace check

}  // namespace penlore
