#include "utils/redact.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "utils/secret_rules.h"
#include "utils/secret_values.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

// Rounds of the whole list at most; in practice the second finds nothing.
constexpr int kMaxRounds = 8;

struct CompiledRules {
  std::span<const SecretRule> rules;
  std::vector<std::unique_ptr<RE2>> expressions;
  // Every pattern at once: one pass finds the few rules a text needs.
  std::unique_ptr<RE2::Set> any;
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
  const std::vector<std::string> words = name_words(name);
  if (words.empty()) return false;
  static constexpr std::string_view kReaders[] = {
      "get",    "read",   "fetch",  "load",    "find",   "lookup", "resolve", "request", "query",
      "has",    "is",     "delete", "remove",  "clear",  "validate", "check", "verify",  "hash",
      "encrypt", "decrypt", "compare", "revoke", "refresh", "rotate", "list",  "describe", "require"};
  return std::find(std::begin(kReaders), std::end(kReaders), words.front()) != std::end(kReaders);
}

bool has_blank(std::string_view text) {
  return text.find_first_of(" \t") != std::string_view::npos;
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

// The value of a pair whose form puts it after the match, which ends at
// `end`, when it may make the pair a secret: written out or a secret's name,
// and quoted where the form wants quotes. Nothing when it cannot.
std::optional<ScannedValue> value_after(PairForm form, std::string_view text, size_t end) {
  ScannedValue value;
  switch (form) {
    case PairForm::assignment:
      // `==`, `=>` and `=~` compare, map and match; they assign nothing.
      if (end < text.size() && text[end - 1] == '=' &&
          (text[end] == '=' || text[end] == '>' || text[end] == '~')) {
        return std::nullopt;
      }
      value = scan_value(text, end, shell_assignment(text, end));
      break;
    case PairForm::colon:
      // `::`, `:=` and a URL's "://" are no pair.
      if (end < text.size() && (text[end] == ':' || text[end] == '=' || text[end] == '/')) {
        return std::nullopt;
      }
      value = scan_value(text, end);
      break;
    case PairForm::arrow:
    case PairForm::comparison:
      value = scan_value(text, end);
      break;
    case PairForm::spaced:
    case PairForm::call:
    case PairForm::argument:
      // The match ends with the value's opening quote.
      value = scan_value(text, end - 1);
      break;
    default:
      return std::nullopt;
  }
  if (value.kind != ValueKind::literal && value.kind != ValueKind::named) return std::nullopt;
  if (quoted_form(form) && !value.quoted) return std::nullopt;
  return value;
}

// A name and value pair: the name says secret and the value is written out.
Verdict judge_pair(const SecretRule& rule, const Match& match) {
  const NameSays says = name_says_secret(match.group(rule.name_group));
  if (says == NameSays::nothing) return {};
  const std::string_view text = match.text;
  ScannedValue value;
  if (value_follows(rule.form)) {
    auto after = value_after(rule.form, text, match.end(0));
    if (!after) return {};
    value = *after;
  } else if (rule.form == PairForm::element || rule.form == PairForm::keyed) {
    if (rule.form == PairForm::element && match.group(1) != match.group(3)) return {};
    size_t begin = match.begin(2);
    size_t stop = match.end(2);
    while (begin < stop && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (stop > begin && (text[stop - 1] == ' ' || text[stop - 1] == '\t')) --stop;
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
  if (value.kind != ValueKind::literal && value.kind != ValueKind::named) return {};
  // A directive's or a call's quoted argument is often a name or a message:
  // only one that looks generated is taken for the secret.
  if (rule.form == PairForm::spaced || rule.form == PairForm::call || rule.form == PairForm::argument) {
    if (has_blank(value.text) || !looks_random(value.text, true)) return {};
    if (rule.form == PairForm::call && names_a_reader(match.group(rule.name_group))) return {};
  }
  if (rule.form == PairForm::colon && !value.quoted && prose_goes_on(value.text, value.next_word)) {
    return {};
  }
  // An unquoted value ends before the brackets it stands in.
  size_t mask_end = value.mask_end;
  if (!value.quoted) {
    while (mask_end > value.mask_begin && std::string_view(")]}").find(text[mask_end - 1]) != std::string_view::npos) {
      --mask_end;
    }
  }
  const std::string_view literal = bare_value(value.text);
  // A secret's name where its value goes ("Password = secret") is masked,
  // as git's messages always had it, but is none.
  if (value.kind == ValueKind::named) {
    if (says == NameSays::weak) return {};
    return masked({{value.mask_begin, mask_end}}, false);
  }
  if (says == NameSays::weak) {
    // "…_pw", "…_key": a generated value only ("cloudant_pw", "stripe_key";
    // not "sort_key = created_at" nor an id).
    if (!looks_random(literal, false) || is_uuid(literal)) return {};
    return masked({{value.mask_begin, mask_end}}, true);
  }
  return masked({{value.mask_begin, mask_end}}, literal.size() >= 8);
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
    case Check::prose:
      if (!looks_random(value, true)) return {};
      return masked(group_spans(rule, match), true);
    case Check::bare:
      if (!looks_random(value, false)) return {};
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
  while (begin > start && std::string_view(" \t\n\v\f\r\"'`<>").find(text[begin - 1]) == std::string_view::npos) {
    --begin;
  }
  const std::string_view word = text.substr(begin, end - begin);
  if (begin == start || word.find_first_of(":=") != std::string_view::npos) return std::nullopt;
  if (!looks_random(word, rule.check == Check::prose)) return Verdict{};
  return masked({{begin, end}}, true);
}

// Whether every span already reads as the mask: nothing left to hide.
bool already_masked(const SecretRule& rule, std::string_view text, const std::vector<Span>& spans) {
  return std::all_of(spans.begin(), spans.end(), [&](const Span& span) {
    return text.substr(span.begin, span.end - span.begin) == rule.mask;
  });
}

// Calls `on_match` with the verdict of every match of rule `i` in `text`,
// from left to right, until it returns false. A match that is no secret and
// not masked lets the search go on from its next character, so that a
// placeholder does not hide a secret that starts inside it.
template <typename OnMatch>
void each_match(const CompiledRules& compiled, size_t i, std::string_view text, OnMatch on_match) {
  const SecretRule& rule = compiled.rules[i];
  const RE2& re = *compiled.expressions[i];
  if (!re.ok()) return;
  Match match;
  match.text = text;
  match.count = 1 + std::min(re.NumberOfCapturingGroups(), kMaxGroups);
  const bool by_bounds = judged_by_bounds(rule);
  size_t pos = 0;
  while (pos <= text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED,
                                        match.groups.data(), by_bounds ? 1 : match.count)) {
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

// Writes `in` with the spans of every masked match of rule `i` replaced by
// the rule's mask into `out`, whose storage is reused from call to call;
// true when that changed the text.
bool mask_rule(const CompiledRules& compiled, size_t i, const std::string& in, std::string& out) {
  const SecretRule& rule = compiled.rules[i];
  out.clear();
  size_t copied = 0;
  bool changed = false;
  each_match(compiled, i, in, [&](const Verdict& verdict) {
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

bool rule_finds(const CompiledRules& compiled, size_t i, std::string_view text) {
  bool secret = false;
  each_match(compiled, i, text, [&](const Verdict& verdict) {
    secret = verdict.secret;
    return !secret;
  });
  return secret;
}

// The rule that first finds a secret in `text`.
const SecretRule* first_secret(const CompiledRules& compiled, std::string_view text) {
  for (int i : rules_to_run(compiled, text)) {
    if (rule_finds(compiled, static_cast<size_t>(i), text)) return &compiled.rules[static_cast<size_t>(i)];
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> secret_family(std::string_view text) {
  const std::string utf8 = lossy_utf8(text);
  const SecretRule* rule = first_secret(compiled_rules(), utf8);
  if (!rule) return std::nullopt;
  return std::string(rule->family);
}

bool contains_secret(std::string_view text) { return secret_family(text).has_value(); }

bool rule_finds_secret(std::string_view id, std::string_view text) {
  const CompiledRules& compiled = compiled_rules();
  const std::string utf8 = lossy_utf8(text);
  for (size_t i = 0; i < compiled.rules.size(); ++i) {
    if (compiled.rules[i].id == id) return rule_finds(compiled, i, utf8);
  }
  return false;
}

std::vector<std::string> secret_rule_problems() { return compiled_rules().problems; }

std::vector<std::string> secret_rule_problems(std::span<const SecretRule> rules) {
  return compile_rules(rules).problems;
}

std::string redact_secrets(std::string_view text) {
  // The expressions match UTF-8 characters, and an ill-formed byte would end
  // a match early, leaving the rest of a password or token in the clear.
  std::string result = lossy_utf8(text);
  const auto& compiled = compiled_rules();
  // Matches can share a character (the quote that closes one JSON value may
  // open the next key), so a mask can uncover a match that the first round
  // could not take. Rounds go on until one changes nothing, which makes
  // masking a masked text give the same text; a text without secrets costs
  // one pass of the set, one with secrets usually two rounds.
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

}  // namespace penlore
