#include "utils/redact.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utils/secret_rules.h"
#include "utils/secret_values.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

// Rounds of the whole list at most; in practice the second finds nothing.
constexpr int kMaxRounds = 8;

// What a token-shaped body may hold (Check::token_shape).
constexpr std::string_view kTokenBodyCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-=";

// The shortest literal RE2's prefilter keeps: two letters ("pw", "-p").
constexpr int kMinLiteralLength = 2;

// The literals, in lower case, one of which every match of `pattern` holds,
// as RE2's prefilter reads the pattern; none when a match may do without
// them all.
std::vector<std::string> required_literals(const char* pattern, const RE2::Options& options) {
  re2::FilteredRE2 filter(kMinLiteralLength);
  int id = 0;
  if (filter.Add(pattern, options, &id) != RE2::NoError) return {};
  std::vector<std::string> literals;
  filter.Compile(&literals);
  // The prefilter passes a text with none of them: it has no literal the
  // pattern needs.
  std::vector<int> passed;
  filter.AllPotentials({}, &passed);
  if (!passed.empty()) return {};
  return literals;
}

struct CompiledRules {
  std::span<const SecretRule> rules;
  std::vector<std::unique_ptr<RE2>> expressions;
  // Every pattern at once: one pass finds the few rules a text needs.
  std::unique_ptr<RE2::Set> any;
  // For each rule, the literals one of which each of its matches holds.
  std::vector<std::vector<std::string>> literals;
  // A text for each pattern that did not compile, alone or in the set.
  std::vector<std::string> problems;
};

CompiledRules compile_rules(std::span<const SecretRule> rules) {
  CompiledRules built;
  built.rules = rules;
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(64 << 20);
  built.any = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
  bool set_ok = true;
  for (const SecretRule& rule : rules) {
    built.expressions.push_back(std::make_unique<RE2>(rule.pattern, options));
    built.literals.push_back(rule.spans_lines ? std::vector<std::string>() : required_literals(rule.pattern, options));
    if (!built.expressions.back()->ok()) {
      built.problems.push_back(std::string("rule ") + rule.id + ": " +
                               built.expressions.back()->error());
    }
    std::string error;
    if (built.any->Add(rule.pattern, &error) < 0) {
      set_ok = false;
      if (built.expressions.back()->ok()) {
        built.problems.push_back(std::string("rule ") + rule.id + " in the set: " + error);
      }
    }
  }
  if (!set_ok || !built.any->Compile()) {
    // Every rule then runs on every text: slower, not weaker.
    if (set_ok) built.problems.push_back("the set of all rules did not compile (out of memory)");
    built.any.reset();
  }
  return built;
}

// Built once; RE2 objects are safe for concurrent matching. A pattern that
// does not compile finds nothing: secret_rule_problems names it, and the
// program's start logs that.
const CompiledRules& compiled_rules() {
  static const CompiledRules compiled = compile_rules(secret_rules());
  return compiled;
}

// Which rules to run, in their order: those whose pattern occurs in the
// text (none for most texts, and no allocation then). Every rule when the
// set could not be built or failed (its automaton ran out of memory).
std::vector<int> rules_to_run(const CompiledRules& compiled, std::string_view text) {
  std::vector<int> hits;
  RE2::Set::ErrorInfo error{};
  if (compiled.any) compiled.any->Match(text, &hits, &error);
  if (!compiled.any || error.kind != RE2::Set::kNoError) {
    hits.resize(compiled.rules.size());
    for (size_t i = 0; i < hits.size(); ++i) hits[i] = static_cast<int>(i);
    return hits;
  }
  // A rule that does not occur in the text can occur after the rules before
  // it ran only where a mask meets the text beside it; the next round sees
  // that.
  std::sort(hits.begin(), hits.end());
  return hits;
}

// The highest capture group any rule uses.
constexpr int kMaxGroups = 5;

// One match of a rule in `text`.
struct Match {
  std::string_view text;
  std::array<re2::StringPiece, 1 + kMaxGroups> groups;
  int count = 0;

  bool took_part(int n) const { return n < count && groups[n].data() != nullptr; }
  std::string_view group(int n) const {
    return took_part(n) ? std::string_view(groups[n].data(), groups[n].size()) : std::string_view();
  }
  size_t begin(int n) const { return static_cast<size_t>(groups[n].data() - text.data()); }
  size_t end(int n) const { return begin(n) + groups[n].size(); }
};

struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// What a match means: masked (which spans), and a secret.
struct Verdict {
  bool mask = false;
  bool secret = false;
  // The spans replaced by the rule's mask, in order.
  std::vector<Span> spans;
};

// The masked groups that took part, or the whole match.
std::vector<Span> group_spans(const SecretRule& rule, const Match& match) {
  std::vector<Span> spans;
  for (int n = 1; n < match.count; ++n) {
    if ((rule.groups & (1u << n)) && match.took_part(n)) spans.push_back({match.begin(n), match.end(n)});
  }
  if (rule.groups == 0) spans.push_back({match.begin(0), match.end(0)});
  return spans;
}

Verdict masked(std::vector<Span> spans, bool secret) { return Verdict{true, secret, std::move(spans)}; }

// Verbs of calls that take a secret's name, not the secret: `getToken("…")`,
// `vault.getSecret("…")`.
bool names_a_reader(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  const NameWords words(name);
  if (words.empty()) return false;
  static constexpr std::string_view kReaders[] = {
      "get",    "read",   "fetch",  "load",    "find",   "lookup", "resolve", "request", "query",
      "has",    "is",     "delete", "remove",  "clear",  "validate", "check", "verify",  "hash",
      "encrypt", "decrypt", "compare", "revoke", "refresh", "rotate", "list",  "describe", "require"};
  return std::any_of(std::begin(kReaders), std::end(kReaders),
                     [&](std::string_view reader) { return word_is(words.front(), reader); });
}

bool quoted_form(PairForm form) {
  return form == PairForm::comparison || form == PairForm::spaced || form == PairForm::call ||
         form == PairForm::argument;
}

// Whether the form puts the value after the match (rather than in a group).
bool value_follows(PairForm form) {
  return form == PairForm::assignment || form == PairForm::colon || form == PairForm::arrow ||
         quoted_form(form);
}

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

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// What a value's quotes hold (`"Confirm password:",` holds `Confirm
// password:`); an unquoted value as it is.
std::string_view unquoted(std::string_view value) {
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return value;
  const size_t close = value.find(value.front(), 1);
  return value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
}

// The line that holds `pos`, up to `pos`.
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

// Whether `line` ends with one of `words` as a word of its own, then blanks.
bool ends_with_keyword(std::string_view line, std::initializer_list<std::string_view> words) {
  const std::string_view trimmed = trim_blanks(line);
  if (trimmed.size() == line.size()) return false;
  for (std::string_view word : words) {
    if (trimmed.ends_with(word)) {
      const size_t at = trimmed.size() - word.size();
      if (at == 0 || !(std::isalnum(static_cast<unsigned char>(trimmed[at - 1])) || trimmed[at - 1] == '_')) {
        return true;
      }
    }
  }
  return false;
}

// Whether the line is a comment: its words are prose, where only a value
// that looks random gives a secret.
bool is_comment_line(std::string_view line) {
  const std::string_view trimmed = trim_blanks(line);
  for (std::string_view mark : {"//", "/*", "*", "--", ";", "<!--", "%"}) {
    if (trimmed.starts_with(mark)) return true;
  }
  return trimmed.starts_with('#') &&
         (trimmed.size() == 1 || is_blank_char(trimmed[1]) || trimmed[1] == '#' || trimmed[1] == '\'');
}

// Whether a string opened by `quote` before the end of `line` is still open
// there: the name stands inside a message ("shlex: token=" + x).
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

// The value of a pair whose form puts it after the match, which ends at
// `end`, when it may make the pair a secret: written out or a secret's name,
// quoted where the form wants quotes, and not refused (pair_value_refused).
// Nothing when it cannot. Every condition must hold, so the cheap ones and
// those that refuse most values come before the value is classified.
std::optional<ScannedValue> value_after(PairForm form, std::string_view text, size_t end) {
  bool written_out = false;
  size_t from = end;
  switch (form) {
    case PairForm::assignment:
      // `==`, `=>` and `=~` compare, map and match; they assign nothing.
      if (end < text.size() && text[end - 1] == '=' &&
          (text[end] == '=' || text[end] == '>' || text[end] == '~')) {
        return std::nullopt;
      }
      written_out = shell_assignment(text, end);
      // A shell runs what backquotes hold: `PASSWORD=`pass show db``.
      if (written_out && text[end] == '`') return std::nullopt;
      break;
    case PairForm::colon:
      // `::`, `:=` and a URL's "://" are no pair, nor a shell's default
      // (`${TOKEN:-…}`, `${TOKEN:?…}`).
      if (end < text.size() && one_of(text[end], ":=/-?+")) {
        return std::nullopt;
      }
      break;
    case PairForm::arrow:
    case PairForm::comparison:
      break;
    case PairForm::spaced:
    case PairForm::call:
    case PairForm::argument:
      // The match ends with the value's opening quote.
      from = end - 1;
      break;
    default:
      return std::nullopt;
  }
  ScannedValue value = scan_value_bounds(text, from);
  if (value.kind != ValueKind::literal) return std::nullopt;
  if (quoted_form(form) && !value.quoted) return std::nullopt;
  // A quoted value is mostly refused by its text (a message, a label, a
  // selector, not random), an unquoted one by its kind (code).
  if (value.quoted && pair_text_refused(form, value.text)) return std::nullopt;
  // Code (a call, a member, an expression, a type) is refused unless it is
  // a secret's word alone, as classify_unquoted tells: most unquoted values
  // are code, refused here before the costlier tests of a stand-in.
  if (!value.quoted && !written_out) {
    const bool code = is_code_value(value.text);
    if (code) {
      const std::string_view word = bare_value(value.text);
      if (!names_a_secret(word) || NameWords(word).size() != 1) return std::nullopt;
    }
    value.kind = classify_unquoted_code(value.text, code);
  } else {
    value.kind = classify_scanned(value, written_out);
  }
  if (value.kind != ValueKind::literal && value.kind != ValueKind::named) return std::nullopt;
  if (!value.quoted && !written_out) {
    const std::string_view word = bare_value(value.text);
    // Code puts blanks around its '=' and names a variable there
    // (`token = Punctuation`, `self.token += nextchar`); a type follows a
    // declaration's ':' (`token: AuthToken;`, `credentials: Credentials,`).
    if (form == PairForm::assignment && value.kind == ValueKind::literal && is_identifier_shaped(word) &&
        (is_blank_char(text[value.mask_begin - 1]) || text[end - 2] == '+')) {
      return std::nullopt;
    }
    // A secret's word alone ("password: secret") is still masked as a name.
    if (form == PairForm::colon && is_identifier_shaped(word) &&
        (value.kind == ValueKind::literal || NameWords(word).size() > 1) &&
        ((word.front() >= 'A' && word.front() <= 'Z' && NameWords(word).size() > 1) ||
         one_of(next_sign(text, value.mask_end), ";,)=|?>[<{"))) {
      return std::nullopt;
    }
  }
  if (!value.quoted && pair_text_refused(form, value.text)) return std::nullopt;
  return value;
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

// Lower-case words joined by '-' or '_' ("same-origin"): a name or a mode.
bool is_joined_words(std::string_view value) {
  if (value.find_first_of("-_") == std::string_view::npos) return false;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find_first_of("-_", start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view part = value.substr(start, end - start);
    if (part.size() < 2 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// A name and value pair: the name says secret and the value is written out.
Verdict judge_pair(const SecretRule& rule, const Match& match) {
  const std::string_view name = match.group(rule.name_group);
  const NameSays says = name_says_secret(name);
  if (says == NameSays::nothing) return {};
  const std::string_view text = match.text;
  const size_t name_begin = match.begin(rule.name_group);
  std::string_view line = line_before(text, name_begin);
  // The name's own quotes (`"DATADOG_TOKEN", "…"`) open no message.
  const size_t name_end = match.end(rule.name_group);
  if (!line.empty() && (line.back() == '"' || line.back() == '\'' || line.back() == '`') &&
      name_end < text.size() && text[name_end] == line.back()) {
    line.remove_suffix(1);
  }
  ScannedValue value;
  if (value_follows(rule.form)) {
    auto after = value_after(rule.form, text, match.end(0));
    if (!after) return {};
    value = *after;
    if (name_in_code(text, name_begin)) return {};
    // The quote that closes the message the name stands in opens no value.
    if (value.quoted && value.mask_begin > 0 && in_string(line, text[value.mask_begin - 1])) return {};
    // Go's `var name Type = …`: a type after the name only after `var` or
    // `const`; elsewhere the first word is the type (`OAuth2Token principal
    // = …`), and a type names nothing.
    if (rule.form == PairForm::assignment) {
      const std::string_view between = text.substr(match.end(rule.name_group), match.end(0) - match.end(rule.name_group));
      const std::string_view spaced = trim_blanks(between.substr(0, between.find_first_of(":=?+.|")));
      if (!spaced.empty() && spaced.find_first_of("\"'`]") == std::string_view::npos &&
          !ends_with_keyword(line, {"var", "const"})) {
        return {};
      }
    }
  } else if (rule.form == PairForm::element || rule.form == PairForm::keyed) {
    if (rule.form == PairForm::element && match.group(1) != match.group(3)) return {};
    size_t begin = match.begin(2);
    size_t stop = match.end(2);
    while (begin < stop && one_of(text[begin], " \t\r\n")) ++begin;
    while (stop > begin && one_of(text[stop - 1], " \t\r\n")) --stop;
    value.text = text.substr(begin, stop - begin);
    value.quoted = true;
    value.mask_begin = begin;
    value.mask_end = stop;
    value.kind = value.text.empty()           ? ValueKind::none
                 : is_stand_in(value.text)    ? ValueKind::placeholder
                 : names_a_secret(value.text) ? ValueKind::named
                                              : ValueKind::literal;
  } else {
    return {};
  }
  if (pair_value_refused(rule.form, value)) return {};
  if (rule.form == PairForm::call && names_a_reader(name)) return {};
  // "you can pass `spec=True`": the verb.
  if (rule.form == PairForm::spaced) {
    const NameWords words(name);
    if (words.size() == 1 && word_is(words.front(), "pass")) return {};
  }
  if (rule.form == PairForm::colon && !value.quoted && prose_goes_on(value.text, value.next_word)) {
    return {};
  }
  // An unquoted value ends before the brackets it stands in.
  size_t mask_end = value.mask_end;
  if (!value.quoted) {
    while (mask_end > value.mask_begin && one_of(text[mask_end - 1], ")]}")) {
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
  // A comment's words, a compiler's pass and a comparison with a mode
  // (`credentials === 'same-origin'`) are no secret unless random.
  if (says == NameSays::loose || is_comment_line(line) || in_string(line, '"') || in_string(line, '\'') ||
      (rule.form == PairForm::comparison && is_joined_words(literal))) {
    if (!looks_random(literal, true)) return {};
  }
  return masked({{value.mask_begin, mask_end}}, literal.size() >= (names_a_password(name) ? 6u : 8u));
}

// The values of a Secret's `data:` block: each line's value, unless a
// placeholder.
Verdict judge_secret_block(const Match& match) {
  const int group = match.took_part(1) ? 1 : 2;
  if (!match.took_part(group)) return {};
  const std::string_view text = match.text;
  std::vector<Span> spans;
  bool secret = false;
  size_t line = match.begin(group);
  const size_t stop = match.end(group);
  while (line < stop) {
    size_t line_end = text.find('\n', line);
    if (line_end == std::string_view::npos || line_end > stop) line_end = stop;
    const size_t colon = text.find(':', line);
    if (colon != std::string_view::npos && colon < line_end) {
      ScannedValue value = scan_value(text.substr(0, line_end), colon + 1);
      if (value.kind != ValueKind::placeholder && value.kind != ValueKind::none) {
        spans.push_back({value.mask_begin, value.mask_end});
        secret = secret || value.kind == ValueKind::literal || value.kind == ValueKind::code;
      }
    }
    line = line_end + 1;
  }
  if (spans.empty()) return {};
  return masked(std::move(spans), secret);
}

// The arguments of the call whose '(' ends the match, up to its ')' on the
// same line, split at the commas outside strings and brackets.
std::vector<Span> call_arguments(std::string_view text, size_t open) {
  std::vector<Span> arguments;
  size_t begin = open;
  int depth = 0;
  char quote = 0;
  for (size_t i = open; i < text.size() && text[i] != '\n'; ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth-- == 0) {
      arguments.push_back({begin, i});
      break;
    } else if (c == ',' && depth == 0) {
      arguments.push_back({begin, i});
      begin = i + 1;
    }
  }
  return arguments;
}

// Whether the word of prose that starts at `start` and the value at
// `value_begin` are code: the word is a part of a name joined by colons (an
// ARN's `…:secret:prod/db`), or the value starts after the quote that closes
// the string the word stands in (`passwordLabel:"Password:",submit…`).
bool prose_in_code(std::string_view text, size_t start, size_t value_begin) {
  if (start >= 2 && text[start - 1] == ':' && std::isalnum(static_cast<unsigned char>(text[start - 2]))) {
    return true;
  }
  if (value_begin == 0 || value_begin > text.size()) return false;
  const char quote = text[value_begin - 1];
  return (quote == '"' || quote == '\'' || quote == '`') && in_string(line_before(text, start), quote);
}

// A credential built from a user and a password: the second argument, when
// it is a password written out in quotes.
Verdict judge_credential_call(const Match& match) {
  const std::string_view text = match.text;
  const std::vector<Span> arguments = call_arguments(text, match.end(0));
  if (arguments.size() < 2) return {};
  const ScannedValue value = scan_value(text.substr(0, arguments[1].end), arguments[1].begin);
  if (!value.quoted || value.kind != ValueKind::literal || !is_password_literal(value.text) ||
      is_code_string(value.text)) {
    return {};
  }
  return masked({{value.mask_begin, value.mask_end}}, true);
}

Verdict judge(const SecretRule& rule, const Match& match) {
  // The value: the first masked group that took part.
  std::string_view value = match.group(0);
  for (int n = 1; n < match.count; ++n) {
    if ((rule.groups & (1u << n)) && match.took_part(n)) {
      value = match.group(n);
      break;
    }
  }
  switch (rule.check) {
    case Check::shape:
      return masked(group_spans(rule, match), true);
    case Check::key_block: {
      // A marker alone (`_SK_START = b"-----BEGIN OPENSSH PRIVATE KEY-----"`)
      // or over a stand-in body is masked but holds no key.
      const std::string_view block = match.group(0);
      const size_t line_end = block.find('\n');
      std::string body;
      if (line_end != std::string_view::npos) {
        for (char c : block.substr(line_end)) {
          if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') body += c;
        }
      }
      // A key's own body has runs ("AAAAAAAA"), a stand-in's "XXXX".
      const bool stand_in = body.find("XXXX") != std::string::npos || body.find("xxxx") != std::string::npos;
      return masked(group_spans(rule, match), body.size() >= 40 && !stand_in);
    }
    case Check::token:
    case Check::generated:
    case Check::legacy_token: {
      // The forms git's messages always had masked stay masked, a stand-in
      // included; the others leave a stand-in as it is.
      const bool always = rule.check == Check::legacy_token;
      if (is_placeholder_token(value)) return always ? masked(group_spans(rule, match), false) : Verdict{};
      if (rule.check != Check::token) {
        // The body: the first group from `body_group` on that took part.
        std::string_view body = value;
        for (int n = rule.body_group; n > 0 && n < match.count; ++n) {
          if (match.took_part(n)) {
            body = match.group(n);
            break;
          }
        }
        if (!looks_generated(body)) return always ? masked(group_spans(rule, match), false) : Verdict{};
      }
      return masked(group_spans(rule, match), true);
    }
    case Check::legacy_pair:
      return masked(group_spans(rule, match),
                    !is_placeholder(value) && !is_code_value(value) && bare_value(value).size() >= 8);
    case Check::value:
      // A header's value: no code stands there, only a stand-in may.
      if (is_stand_in(value)) return {};
      return masked(group_spans(rule, match), !names_a_secret(value) && bare_value(value).size() >= 8);
    case Check::colon_value: {
      // "Password:" in a string that the value's quote closes: a label; a
      // shell's default (`${PASSWORD:-$OTHER}`, `${PASSWORD:?unset}`).
      if (!value.empty() && (value.front() == '"' || value.front() == '\'') &&
          in_string(line_before(match.text, match.begin(0)), value.front())) {
        return {};
      }
      if (!value.empty() && one_of(value.front(), "-?+=") &&
          value.data()[-1] == ':') {
        return {};
      }
      // `:type passphrase: :py:data:`bytes``: a role, not a value.
      if (value.starts_with(':')) return {};
      // A label, a selector or a path is none; words are masked as a value
      // always was here, but are none.
      if (const std::string_view inner = unquoted(value); is_code_string(inner)) {
        if (!is_sentence(inner) || inner.ends_with(':')) return {};
        return masked(group_spans(rule, match), false);
      }
      const ValueKind kind = classify_unquoted(value);
      if (prose_goes_on(value, match.group(match.count - 1)) || kind == ValueKind::placeholder ||
          kind == ValueKind::code) {
        return {};
      }
      return masked(group_spans(rule, match),
                    kind == ValueKind::literal && bare_value(value).size() >= 8);
    }
    case Check::url_password: {
      // The password is the last masked group.
      std::string_view password = value;
      for (int n = match.count - 1; n >= 1; --n) {
        if ((rule.groups & (1u << n)) && match.took_part(n)) {
          password = match.group(n);
          break;
        }
      }
      if (is_stand_in(password)) return {};
      return masked(group_spans(rule, match), !names_a_secret(password));
    }
    case Check::url_user:
      return masked(group_spans(rule, match), looks_random(value, false));
    case Check::command_password:
      // `-u username:token` in documentation names the password.
      if (is_stand_in(value)) return {};
      return masked(group_spans(rule, match), !names_a_secret(value));
    case Check::pair:
      return judge_pair(rule, match);
    case Check::kubernetes_data:
      return judge_secret_block(match);
    case Check::token_shape:
    case Check::password_hash: {
      const std::string_view body = match.group(rule.body_group);
      if (rule.check == Check::token_shape &&
          (body.find_first_not_of(kTokenBodyCharacters) != std::string_view::npos ||
           is_integrity_digest(match.text, static_cast<size_t>(value.data() - match.text.data())))) {
        return {};
      }
      if (is_placeholder_token(value) || !looks_generated_body(body)) return {};
      if (rule.check == Check::password_hash && !looks_generated(body)) return {};
      return masked(group_spans(rule, match), true);
    }
    case Check::given_password:
    case Check::option_password: {
      if (!is_password_literal(value) || is_code_string(value)) return {};
      const bool quoted = match.begin(0) < match.text.size() && value.data() > match.text.data() &&
                          one_of(value.data()[-1], "'\"`");
      if (rule.check == Check::option_password && !quoted && !looks_random(value, true)) return {};
      // `mysql -u root -p database` asks for the password; the word after
      // `-p` names the database (the password is glued: `-pS3cret`).
      const std::string_view line = line_before(match.text, match.end(0));
      if (line.find("mysql") != std::string_view::npos || line.find("mariadb") != std::string_view::npos) {
        return {};
      }
      return masked(group_spans(rule, match), true);
    }
    case Check::credential_call:
      return judge_credential_call(match);
    case Check::prose:
    case Check::bare:
      if (prose_in_code(match.text, match.begin(0), static_cast<size_t>(value.data() - match.text.data())) ||
          !looks_random(value, rule.check == Check::prose)) {
        return {};
      }
      return masked(group_spans(rule, match), true);
  }
  return {};
}

// Whether a rule's verdict can often be had from the bounds of its match
// alone: finding a match's groups is most of RE2's work on a match, and in
// code the pair and prose rules match at every name of a secret (nearly all
// of them code). A pair whose value follows the match is refused by that
// value; a value that prose introduces is the match's last word, unless a
// ':' or '=' in that word leaves in doubt where it starts.
bool judged_by_bounds(const SecretRule& rule) {
  return (rule.check == Check::pair && value_follows(rule.form)) || rule.check == Check::prose ||
         rule.check == Check::bare;
}

// The verdict from the match's bounds, when they settle it.
std::optional<Verdict> verdict_by_bounds(const SecretRule& rule, std::string_view text, size_t start,
                                         size_t end) {
  if (rule.check == Check::pair) {
    if (!value_after(rule.form, text, end)) return Verdict{};
    return std::nullopt;
  }
  size_t begin = end;
  while (begin > start && !one_of(text[begin - 1], " \t\n\v\f\r\"'`<>")) {
    --begin;
  }
  const std::string_view word = text.substr(begin, end - begin);
  if (begin == start || word.find_first_of(":=") != std::string_view::npos) return std::nullopt;
  if (prose_in_code(text, start, begin) || !looks_random(word, rule.check == Check::prose)) return Verdict{};
  return masked({{begin, end}}, true);
}

// Whether every span already reads as the mask: nothing left to hide.
bool already_masked(const SecretRule& rule, std::string_view text, const std::vector<Span>& spans) {
  return std::all_of(spans.begin(), spans.end(), [&](const Span& span) {
    return text.substr(span.begin, span.end - span.begin) == rule.mask;
  });
}

// Where a rule can find something. A rule whose matches stay on one line
// runs only on the lines where something tells that it may: one of the
// literals its pattern needs (RE2's prefilter), or for the rules that match
// wherever code names a secret, the value their verdict needs (a pair's
// value that may count, a word that looks random, a token's body). A line
// without it holds matches whose verdict is none alone, and skipping those
// changes nothing: such a match masks nothing and is no secret, and the
// search after it goes on from its next character.

// What tells a rule's lines, beside its literals.
enum class LineSign {
  assigned_value,  // a pair's value after '=' (PairForm::assignment)
  colon_value,     // after ':' (PairForm::colon)
  arrow_value,     // after "=>" (PairForm::arrow)
  compared_value,  // after "==" or "!=" (PairForm::comparison)
  quoted_value,    // after a quote (PairForm::spaced, call, argument: alike)
  random_word,     // a word that holds a value prose may give (Check::prose, bare)
  token_body,      // a token's body (Check::token_shape)
};
constexpr size_t kLineSigns = 7;

// A text as the prefilters read it: where its lines start; the lines that
// hold a sign RE2 folds into a letter (the Kelvin sign and the long s,
// U+212A and U+017F); and the lines with each LineSign.
// Each is made when first needed, once for every rule that needs it.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (const char* at = static_cast<const char*>(std::memchr(text.data(), '\n', text.size())); at;
         at = static_cast<const char*>(std::memchr(at + 1, '\n', text.data() + text.size() - at - 1))) {
      starts_.push_back(static_cast<size_t>(at - text.data()) + 1);
    }
  }

  std::string_view text() const { return text_; }
  size_t count() const { return starts_.size(); }
  size_t begin(size_t line) const { return starts_[line]; }
  // Its line break, or the end of the text.
  size_t end(size_t line) const { return line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size(); }
  // The line that holds `pos`, from `line` (a line at or before it) on.
  size_t line_from(size_t line, size_t pos) const {
    while (line + 1 < starts_.size() && starts_[line + 1] <= pos) ++line;
    return line;
  }

  const std::vector<size_t>& folded_lines() {
    if (!folded_known_) {
      for (std::string_view sign : {"\u212A", "\u017F"}) {
        size_t line = 0;
        for (size_t at = text_.find(sign); at != std::string_view::npos; at = text_.find(sign, at + 1)) {
          line = line_from(line, at);
          folded_.push_back(line);
        }
      }
      folded_known_ = true;
    }
    return folded_;
  }

  // The lines with `sign`, one mark a line.
  const std::vector<char>& lines_with(LineSign sign);

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
  std::vector<size_t> folded_;
  bool folded_known_ = false;
  std::array<std::vector<char>, kLineSigns> signs_;
  std::array<bool, kLineSigns> signs_known_{};
};

// What ends a value prose gives: the characters its pattern leaves out.
constexpr ByteSet kEndsProseValue(" \t\n\v\f\r\"'`<>");

// Where `literal` (in lower case) first occurs in `text` from `from` on,
// whatever the case of the text's letters. Sixteen places are tried at once
// by the literal's first and last characters in either case, and only
// those where both are found are compared: a literal on many lines costs
// one pass, where memmem's set-up each call cost more than the search on a
// code page (and needed a lower-case copy of the text).
size_t find_literal(std::string_view text, std::string_view literal, size_t from) {
  const size_t n = literal.size();
  if (from > text.size() || text.size() - from < n) return std::string::npos;
  if (n == 0) return from;
  const auto found_at = [&](size_t at) { return word_is(text.substr(at, n), literal); };
  size_t at = from;
#if defined(__SSE2__)
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const __m128i first = _mm_set1_epi8(literal.front());
  const __m128i first_capital = _mm_set1_epi8(upper(literal.front()));
  const __m128i last = _mm_set1_epi8(literal.back());
  const __m128i last_capital = _mm_set1_epi8(upper(literal.back()));
  for (; at + n - 1 + 16 <= text.size(); at += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + n - 1));
    const __m128i both =
        _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(starts, first_capital)),
                      _mm_or_si128(_mm_cmpeq_epi8(ends, last), _mm_cmpeq_epi8(ends, last_capital)));
    for (auto places = static_cast<uint32_t>(_mm_movemask_epi8(both)); places != 0; places &= places - 1) {
      const size_t candidate = at + static_cast<size_t>(std::countr_zero(places));
      if (found_at(candidate)) return candidate;
    }
  }
#endif
  for (; at + n <= text.size(); ++at) {
    if (found_at(at)) return at;
  }
  return std::string::npos;
}

// The lines that hold one of `literals`, whatever its letters' case.
void mark_literals(const std::vector<std::string>& literals, TextLines& lines, std::vector<char>& marks) {
  const std::string_view text = lines.text();
  for (const std::string& literal : literals) {
    size_t line = 0;
    for (size_t at = find_literal(text, literal, 0); at != std::string::npos;
         at = find_literal(text, literal, lines.end(line) + 1)) {
      line = lines.line_from(line, at);
      marks[line] = 1;
    }
  }
  for (size_t line : lines.folded_lines()) marks[line] = 1;
}

// Whether the match of a pair of `form` that ends at `end` may end with the
// form's operator: "==" or "!=" of a comparison, "=>" of an arrow; an
// assignment's '=' never follows '=', '!', '<' or '>' (a comparison's).
bool ends_with_operator(PairForm form, std::string_view text, size_t end) {
  if (form == PairForm::comparison) return end >= 2 && (text[end - 2] == '=' || text[end - 2] == '!');
  if (form == PairForm::arrow) return end >= 2 && text[end - 2] == '=';
  if (form == PairForm::assignment) return end < 2 || !one_of(text[end - 2], "=!<>");
  return true;
}

// The words one of which the name of every pair rule holds, in any case
// (SECRET_NAME of the rules).
constexpr Markers<9> kPairNameWords({"pass", "pw", "secret", "token", "key", "credential", "auth", "login",
                                     "reporter"});
// The characters of a pair's name, and those (a byte of a character beyond
// ASCII) that may stand in one of its words written with a sign that case
// folding takes for a letter (the Kelvin sign for 'k').
constexpr ByteSet kPairNameCharacters = [] {
  ByteSet set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-");
  for (int c = 0x80; c < 0x100; ++c) set.has[static_cast<size_t>(c)] = true;
  return set;
}();
// Whether a pair's name may hold a secret's word.
bool may_be_secret_name(std::string_view name) {
  return kPairNameWords.in(name) ||
         std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether a pair rule of `form` may have a name that holds a secret's word
// before the operator or quote whose last character is at `at`: every pair
// rule puts its name (SECRET_NAME, a run of name characters) right before
// it, but for blanks, a quote, a bracket, a comparison's signs, a call's
// parenthesis or an argument's comma. An assignment may put a declared type
// between (`password: Optional[str] =`), and is not told here.
bool secret_name_before(PairForm form, std::string_view text, size_t at) {
  size_t i = at;
  const auto skip = [&](auto in_set) {
    while (i > 0 && in_set(text[i - 1])) --i;
  };
  const auto skip_one = [&](std::string_view set) {
    if (i > 0 && one_of(text[i - 1], set)) --i;
  };
  const auto name_ends_here = [&] {
    const size_t end = i;
    skip(kPairNameCharacters);
    return may_be_secret_name(text.substr(i, end - i));
  };
  switch (form) {
    case PairForm::colon:
      skip(is_blank_char);
      skip_one("\"'`");
      return name_ends_here();
    case PairForm::arrow:
      if (i > 0) --i;  // the '=' of "=>"
      skip(is_blank_char);
      skip_one("\"'`");
      return name_ends_here();
    case PairForm::comparison:
      skip([](char c) { return c == '=' || c == '!'; });
      skip(is_blank_char);
      skip_one("]");
      skip_one("\"'`");
      return name_ends_here();
    case PairForm::spaced:
    case PairForm::call:
    case PairForm::argument:
      // `name "…"`, `name("…"` or `{"…"`, `"name", "…"`.
      skip(is_blank_char);
      if (i > 0 && one_of(text[i - 1], "({")) {
        --i;
        skip(is_blank_char);
      } else if (i > 0 && text[i - 1] == ',') {
        --i;
        skip(is_blank_char);
        skip_one("\"'`");
      }
      return name_ends_here();
    default:
      return true;
  }
}

// The lines where a pair of `form` (one whose value follows its match) may
// count: after its operator or quote, a value that pair_value_refused does
// not refuse, with a name before it that may say secret.
void mark_pair_values(PairForm form, TextLines& lines, std::vector<char>& marks) {
  const std::string_view text = lines.text();
  const std::string_view last = form == PairForm::colon   ? ":"
                                : form == PairForm::arrow ? ">"
                                : quoted_form(form) && form != PairForm::comparison ? "\"'`"
                                                                                     : "=";
  // Where each of the operator's characters comes next: memchr passes over
  // the text between them at once, where most of a page is neither.
  std::array<size_t, 3> next{};
  const auto find = [&](char c, size_t from) {
    const void* at = from < text.size() ? std::memchr(text.data() + from, c, text.size() - from) : nullptr;
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : text.size();
  };
  for (size_t i = 0; i < last.size(); ++i) next[i] = find(last[i], 0);
  size_t line = 0;
  size_t from = 0;
  while (true) {
    for (size_t i = 0; i < last.size(); ++i) {
      if (next[i] < from) next[i] = find(last[i], from);
    }
    const size_t at = *std::min_element(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(last.size()));
    if (at >= text.size()) break;
    from = at + 1;
    line = lines.line_from(line, at);
    if (marks[line]) {
      from = lines.end(line) + 1;
      continue;
    }
    if (!ends_with_operator(form, text, at + 1) || !secret_name_before(form, text, at)) continue;
    if (value_after(form, text, at + 1)) marks[line] = 1;
  }
}

// At most `count` UTF-8 characters of `text` from its start.
std::string_view first_characters(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return text.substr(0, at);
}

// Sixteen bytes of a text, a bit a byte: those that belong to a run, and
// two signs its bytes may show.
struct RunMasks {
  uint32_t in_run = 0;
  uint32_t first = 0;
  uint32_t second = 0;
};

#if defined(__SSE2__)
// The bytes of a block within lo..hi, as a mask of 0xFF bytes.
inline __m128i bytes_within(__m128i bytes, char lo, char hi) {
  const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_subs_epu8(above, _mm_set1_epi8(static_cast<char>(hi - lo))), _mm_setzero_si128());
}
inline __m128i bytes_equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }
inline uint32_t byte_mask(__m128i bytes) { return static_cast<uint32_t>(_mm_movemask_epi8(bytes)); }
#else
// The masks of the 16 bytes at `block` from a table of each byte's class
// (bit 0: in a run, bit 1: the first sign, bit 2: the second).
RunMasks masks_from_table(const std::array<uint8_t, 256>& table, const char* block) {
  RunMasks masks;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t c = table[static_cast<unsigned char>(block[i])];
    masks.in_run |= uint32_t{c & 1u} << i;
    masks.first |= uint32_t{(c >> 1) & 1u} << i;
    masks.second |= uint32_t{(c >> 2) & 1u} << i;
  }
  return masks;
}
#endif

// Calls `on_run(begin, end, signs)` for every longest run of bytes that
// `classify` (16 bytes at a time, RunMasks) puts in a run, from left to
// right; `signs` has bit 0 when a byte of the run showed the first sign,
// bit 1 the second. A scan a character at a time spent most of its time
// on the branch at every byte; a block's masks tell where runs start and
// end with a few instructions each.
template <typename Classify, typename OnRun>
void for_each_run(std::string_view text, Classify classify, OnRun on_run) {
  constexpr size_t kNone = std::string_view::npos;
  size_t start = kNone;
  uint32_t signs = 0;
  const auto signs_in = [](const RunMasks& masks, uint32_t span) {
    return ((masks.first & span) ? 1u : 0u) | ((masks.second & span) ? 2u : 0u);
  };
  for (size_t block = 0; block < text.size(); block += 16) {
    RunMasks masks;
    if (block + 16 <= text.size()) {
      masks = classify(text.data() + block);
    } else {
      // The last bytes, and blanks after them (in no run).
      char last[16];
      std::memset(last, ' ', sizeof last);
      std::memcpy(last, text.data() + block, text.size() - block);
      masks = classify(last);
    }
    uint32_t from = 0;
    while (from < 16) {
      const uint32_t ahead = 0xFFFFu << from & 0xFFFFu;
      if (start != kNone) {
        const uint32_t out = ~masks.in_run & ahead;
        if (out == 0) {
          signs |= signs_in(masks, ahead);
          break;
        }
        const auto end = static_cast<uint32_t>(std::countr_zero(out));
        signs |= signs_in(masks, ahead & ((1u << end) - 1));
        on_run(start, block + end, signs);
        start = kNone;
        from = end;
      } else {
        const uint32_t in = masks.in_run & ahead;
        if (in == 0) break;
        from = static_cast<uint32_t>(std::countr_zero(in));
        start = block + from;
        signs = 0;
      }
    }
  }
  if (start != kNone) on_run(start, text.size(), signs);
}

// A word's sign that it may hold a random value.
constexpr ByteSet kCapitalOrDigit("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// Whether a word (up to a blank, a quote or a bracket) holds a value that
// prose may give as a secret: what the prose rules take as the value, the
// word's first 256 characters or those after a ':' or '=' in it
// (`token=…`), random by the entropy rule's lower bar, which the stricter
// one implies. Such a value holds a capital or a digit.
bool holds_random_value(std::string_view word) {
  if (std::none_of(word.begin(), word.end(), kCapitalOrDigit)) return false;
  for (size_t from = 0; from + 8 <= word.size(); ++from) {
    if ((from == 0 || word[from - 1] == ':' || word[from - 1] == '=') &&
        looks_random(first_characters(word.substr(from), 256), true)) {
      return true;
    }
  }
  return false;
}

// The lines with a word that holds a value prose may give as a secret.
void mark_random_words(TextLines& lines, std::vector<char>& marks) {
  const std::string_view text = lines.text();
  // Code repeats its names and calls from line to line: each word that may
  // hold a random value is judged once a text, its verdict kept in a small
  // table (a word that finds its slot taken is judged again).
  struct Judged {
    std::string_view word;
    bool random = false;
  };
  std::array<Judged, 128> judged{};
  // A word: up to what ends a value prose gives; its sign, a capital or a
  // digit, without which it holds no random value.
  const auto classify = [](const char* block) {
#if defined(__SSE2__)
    static_assert(ByteSet(" \"'`<>\t\n\v\f\r").has == kEndsProseValue.has, "the ends tested below");
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i ends = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(bytes_equal(bytes, ' '), bytes_equal(bytes, '"')),
                     _mm_or_si128(bytes_equal(bytes, '\''), bytes_equal(bytes, '`'))),
        _mm_or_si128(_mm_or_si128(bytes_equal(bytes, '<'), bytes_equal(bytes, '>')),
                     bytes_within(bytes, '\t', '\r')));
    RunMasks masks;
    masks.in_run = ~byte_mask(ends) & 0xFFFFu;
    masks.first = byte_mask(_mm_or_si128(bytes_within(bytes, 'A', 'Z'), bytes_within(bytes, '0', '9')));
    return masks;
#else
    static constexpr std::array<uint8_t, 256> kClass = [] {
      std::array<uint8_t, 256> table{};
      for (size_t c = 0; c < 256; ++c) {
        table[c] = static_cast<uint8_t>((kEndsProseValue.has[c] ? 0 : 1) | (kCapitalOrDigit.has[c] ? 2 : 0));
      }
      return table;
    }();
    return masks_from_table(kClass, block);
#endif
  };
  size_t line = 0;
  for_each_run(text, classify, [&](size_t at, size_t end, uint32_t signs) {
    if (end - at < 8 || !(signs & 1u)) return;
    line = lines.line_from(line, at);
    if (marks[line]) return;
    const std::string_view word = text.substr(at, end - at);
    Judged& slot = judged[std::hash<std::string_view>()(word) % judged.size()];
    if (slot.word.data() == nullptr || slot.word != word) slot = {word, holds_random_value(word)};
    if (slot.random) marks[line] = 1;
  });
}

// The lines with what a token's body needs to look generated: 16 letters,
// digits or '=' in a row between its separators, a digit and a character
// beyond lower-case hexadecimal among them.
void mark_token_bodies(TextLines& lines, std::vector<char>& marks) {
  // A body's bytes: letters, digits and '='; its signs, a digit and a
  // character beyond lower-case hexadecimal.
  const auto classify = [](const char* block) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i digits = bytes_within(bytes, '0', '9');
    const __m128i in_run = _mm_or_si128(_mm_or_si128(bytes_within(bytes, 'A', 'Z'), bytes_within(bytes, 'a', 'z')),
                                        _mm_or_si128(digits, bytes_equal(bytes, '=')));
    RunMasks masks;
    masks.in_run = byte_mask(in_run);
    masks.first = byte_mask(digits);
    masks.second = byte_mask(_mm_andnot_si128(_mm_or_si128(digits, bytes_within(bytes, 'a', 'f')), in_run));
    return masks;
#else
    static constexpr std::array<uint8_t, 256> kClass = [] {
      std::array<uint8_t, 256> table{};
      for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789=")) {
        const bool is_digit = c >= '0' && c <= '9';
        table[static_cast<unsigned char>(c)] =
            static_cast<uint8_t>(1 | (is_digit ? 2 : 0) | (is_digit || (c >= 'a' && c <= 'f') ? 0 : 4));
      }
      return table;
    }();
    return masks_from_table(kClass, block);
#endif
  };
  size_t line = 0;
  for_each_run(lines.text(), classify, [&](size_t at, size_t end, uint32_t signs) {
    if (end - at < 16 || signs != 3u) return;
    line = lines.line_from(line, at);
    marks[line] = 1;
  });
}

const std::vector<char>& TextLines::lines_with(LineSign sign) {
  const auto index = static_cast<size_t>(sign);
  std::vector<char>& marks = signs_[index];
  if (signs_known_[index]) return marks;
  marks.assign(count(), 0);
  switch (sign) {
    case LineSign::assigned_value:
      mark_pair_values(PairForm::assignment, *this, marks);
      break;
    case LineSign::colon_value:
      mark_pair_values(PairForm::colon, *this, marks);
      break;
    case LineSign::arrow_value:
      mark_pair_values(PairForm::arrow, *this, marks);
      break;
    case LineSign::compared_value:
      mark_pair_values(PairForm::comparison, *this, marks);
      break;
    case LineSign::quoted_value:
      mark_pair_values(PairForm::spaced, *this, marks);
      break;
    case LineSign::random_word:
      mark_random_words(*this, marks);
      break;
    case LineSign::token_body:
      mark_token_bodies(*this, marks);
      break;
  }
  signs_known_[index] = true;
  return marks;
}

// The sign that tells the lines of a rule, when one does.
std::optional<LineSign> line_sign(const SecretRule& rule) {
  if (rule.check == Check::pair) {
    switch (rule.form) {
      case PairForm::assignment:
        return LineSign::assigned_value;
      case PairForm::colon:
        return LineSign::colon_value;
      case PairForm::arrow:
        return LineSign::arrow_value;
      case PairForm::comparison:
        return LineSign::compared_value;
      // Their values are alike: the quoted string at the match's last
      // character, refused alike.
      case PairForm::spaced:
      case PairForm::call:
      case PairForm::argument:
        return LineSign::quoted_value;
      default:
        return std::nullopt;
    }
  }
  if (rule.check == Check::prose || rule.check == Check::bare) return LineSign::random_word;
  if (rule.check == Check::token_shape) return LineSign::token_body;
  return std::nullopt;
}

// The spans of the text that rule `i` runs on, into `windows`: its lines
// that may hold something, each with the line breaks around it (a match may
// start or end with one), neighbours joined. False when the rule runs on
// the whole text: its matches may span lines, or nothing tells where it may
// find something.
bool rule_windows(const CompiledRules& compiled, size_t i, TextLines& lines, std::vector<Span>& windows) {
  const SecretRule& rule = compiled.rules[i];
  if (rule.spans_lines) return false;
  std::vector<char> literal_marks;
  const std::vector<char>* marks = nullptr;
  if (const std::optional<LineSign> sign = line_sign(rule)) {
    marks = &lines.lines_with(*sign);
  } else if (!compiled.literals[i].empty()) {
    literal_marks.assign(lines.count(), 0);
    mark_literals(compiled.literals[i], lines, literal_marks);
    marks = &literal_marks;
  } else {
    return false;
  }
  windows.clear();
  const size_t size = lines.text().size();
  for (size_t line = 0; line < lines.count(); ++line) {
    if (!(*marks)[line]) continue;
    size_t last = line;
    while (last + 1 < lines.count() && (*marks)[last + 1]) ++last;
    windows.push_back({lines.begin(line) > 0 ? lines.begin(line) - 1 : 0, std::min(lines.end(last) + 1, size)});
    line = last;
  }
  return true;
}

// Calls `on_match` with the verdict of every match of rule `i` in `text`,
// from left to right, until it returns false. A match that is no secret and
// not masked lets the search go on from its next character, so that a
// placeholder does not hide a secret that starts inside it. With `lines`
// (which read `text`) the rule runs only where it may find something
// (rule_windows); without, over the whole text.
template <typename OnMatch>
void each_match(const CompiledRules& compiled, size_t i, std::string_view text, TextLines* lines,
                OnMatch on_match) {
  const SecretRule& rule = compiled.rules[i];
  const RE2& re = *compiled.expressions[i];
  if (!re.ok()) return;
  std::vector<Span> windows;
  if (!lines || !rule_windows(compiled, i, *lines, windows)) windows.assign(1, Span{0, text.size()});
  Match match;
  match.text = text;
  match.count = 1 + std::min(re.NumberOfCapturingGroups(), kMaxGroups);
  const bool by_bounds = judged_by_bounds(rule);
  size_t pos = 0;
  for (const Span& window : windows) {
    pos = std::max(pos, window.begin);
    while (pos <= window.end && re.Match(text, pos, window.end, RE2::UNANCHORED, match.groups.data(),
                                         by_bounds ? 1 : match.count)) {
      const size_t start = match.begin(0);
      size_t end = match.end(0);
      std::optional<Verdict> settled =
          by_bounds ? verdict_by_bounds(rule, text, start, end) : std::nullopt;
      // The groups of the same match, found on its bounds alone.
      if (!settled && by_bounds &&
          !re.Match(text, start, end, RE2::ANCHOR_BOTH, match.groups.data(), match.count)) {
        pos = start + 1;
        continue;
      }
      Verdict verdict = settled ? std::move(*settled) : judge(rule, match);
      if (verdict.mask && already_masked(rule, text, verdict.spans)) verdict = {};
      if (!on_match(verdict)) return;
      if (verdict.mask) {
        for (const Span& span : verdict.spans) end = std::max(end, span.end);
      }
      pos = verdict.mask && end > start ? end : start + 1;
    }
  }
}

// Writes `in` with the spans of every masked match of rule `i` replaced by
// the rule's mask into `out`, whose storage is reused from call to call;
// true when that changed the text.
bool mask_rule(const CompiledRules& compiled, size_t i, const std::string& in, std::string& out) {
  const SecretRule& rule = compiled.rules[i];
  out.clear();
  size_t copied = 0;
  bool changed = false;
  each_match(compiled, i, in, nullptr, [&](const Verdict& verdict) {
    if (!verdict.mask) return true;
    for (const Span& span : verdict.spans) {
      if (span.begin < copied) continue;
      out.append(in, copied, span.begin - copied);
      out += rule.mask;
      copied = span.end;
      changed = true;
    }
    return true;
  });
  if (!changed) return false;
  out.append(in, copied);
  return true;
}

bool rule_finds(const CompiledRules& compiled, size_t i, std::string_view text, TextLines* lines) {
  bool secret = false;
  each_match(compiled, i, text, lines, [&](const Verdict& verdict) {
    secret = verdict.secret;
    return !secret;
  });
  return secret;
}

// How the rules read a text: each on the lines where it may find something,
// or each over the whole text (the yardstick the tests hold the first to).
enum class Reading { lines, whole };

// The rule that first finds a secret in `text`.
const SecretRule* first_secret(const CompiledRules& compiled, std::string_view text, Reading reading) {
  std::optional<TextLines> lines;
  for (int i : rules_to_run(compiled, text)) {
    if (!lines && reading == Reading::lines) lines.emplace(text);
    if (rule_finds(compiled, static_cast<size_t>(i), text, lines ? &*lines : nullptr)) {
      return &compiled.rules[static_cast<size_t>(i)];
    }
  }
  return nullptr;
}

std::optional<std::string> family_of(std::string_view text, Reading reading) {
  // The expressions match UTF-8 characters: an ill-formed text is read as
  // its lossy form; a well-formed one (nearly every copy) as it is.
  std::string repaired;
  if (!is_valid_utf8(text)) {
    repaired = lossy_utf8(text);
    text = repaired;
  }
  const SecretRule* rule = first_secret(compiled_rules(), text, reading);
  if (!rule) return std::nullopt;
  return std::string(rule->family);
}

std::string redact(std::string_view text) {
  // The expressions match UTF-8 characters, and an ill-formed byte would end
  // a match early, leaving the rest of a password or token in the clear.
  std::string result = lossy_utf8(text);
  const auto& compiled = compiled_rules();
  // Matches can share a character (the quote that closes one JSON value may
  // open the next key), so a mask can uncover a match that the first round
  // could not take. Rounds go on until one changes nothing, which makes
  // masking a masked text give the same text; a text without secrets costs
  // one pass of the set, one with secrets usually two rounds.
  // Each rule reads the whole text: every mask changes it, and finding the
  // lines each rule may find something on again after each costs more than
  // the rule's own pass.
  std::string spare;
  for (int round = 0; round < kMaxRounds; ++round) {
    bool changed = false;
    for (int i : rules_to_run(compiled, result)) {
      if (mask_rule(compiled, static_cast<size_t>(i), result, spare)) {
        result.swap(spare);
        changed = true;
      }
    }
    if (!changed) break;
  }
  return result;
}

}  // namespace

std::optional<std::string> secret_family(std::string_view text) { return family_of(text, Reading::lines); }

std::optional<std::string> secret_family_whole_text(std::string_view text) {
  return family_of(text, Reading::whole);
}

bool contains_secret(std::string_view text) { return secret_family(text).has_value(); }

bool rule_finds_secret(std::string_view id, std::string_view text) {
  const CompiledRules& compiled = compiled_rules();
  const std::string utf8 = lossy_utf8(text);
  TextLines lines(utf8);
  for (size_t i = 0; i < compiled.rules.size(); ++i) {
    if (compiled.rules[i].id == id) return rule_finds(compiled, i, utf8, &lines);
  }
  return false;
}

std::vector<std::string> secret_rule_problems() { return compiled_rules().problems; }

std::vector<std::string> secret_rule_problems(std::span<const SecretRule> rules) {
  return compile_rules(rules).problems;
}

std::string redact_secrets(std::string_view text) { return redact(text); }

}  // namespace penlore
