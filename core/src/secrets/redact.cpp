#include "secrets/redact.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "secrets/escaped_quotes.h"
#include "secrets/secret_checks.h"
#include "secrets/secret_lines.h"
#include "secrets/secret_rule.h"
#include "secrets/secret_rules.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

// Rounds of the whole list at most; in practice the second finds nothing.
// A round goes on only where the one before masked something new, and a
// text of many JSON pairs escaped inside each other can uncover one pair a
// round (a fuzzed text of escaped pairs took more than twelve): the bound
// stops only a text that is made to go on for ever.
constexpr int kMaxRounds = 64;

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
    } else if (built.expressions.back()->NumberOfCapturingGroups() > kMaxGroups) {
      built.problems.push_back(std::string("rule ") + rule.id + ": more groups than a check reads (" +
                               std::to_string(kMaxGroups) + ")");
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

// One match of a rule in `text`, as RE2 fills it in.
struct Match {
  std::string_view text;
  std::array<re2::StringPiece, 1 + kMaxGroups> groups;
  int count = 0;

  size_t begin(int n) const { return static_cast<size_t>(groups[static_cast<size_t>(n)].data() - text.data()); }
  size_t end(int n) const { return begin(n) + groups[static_cast<size_t>(n)].size(); }

  // The match as the rule's check reads it: its first `found` groups.
  RuleMatch for_check(int found) const {
    RuleMatch match;
    match.text = text;
    match.count = found;
    for (size_t n = 0; n < static_cast<size_t>(found); ++n) {
      match.groups[n] = std::string_view(groups[n].data(), groups[n].size());
    }
    return match;
  }
};

// The verdict of a match by the rule's check and what the rule allows.
// With `by_bounds`, the match's groups are not found unless the check
// cannot settle the match by its bounds; false when they were needed and
// the match has none (RE2 found the match, but not again on its bounds).
bool rule_verdict(const SecretRule& rule, const RE2& re, Match& match, bool by_bounds, Verdict& verdict) {
  const size_t start = match.begin(0);
  const size_t end = match.end(0);
  std::optional<Verdict> settled =
      by_bounds ? rule.check->by_bounds(rule, match.text, start, end) : std::nullopt;
  if (!settled && by_bounds &&
      !re.Match(match.text, start, end, RE2::ANCHOR_BOTH, match.groups.data(), match.count)) {
    return false;
  }
  const RuleMatch checked = match.for_check(settled ? 1 : match.count);
  verdict = settled ? std::move(*settled) : rule.check->judge(rule, checked);
  if (rule.allows && verdict.mask && !verdict.spans.empty()) {
    const Span& first = verdict.spans.front();
    if (rule.allows(checked, match.text.substr(first.begin, first.end - first.begin))) {
      verdict = rule.always_masked ? masked(std::move(verdict.spans), false) : Verdict{};
    }
  }
  return true;
}

// Whether every span already reads as the mask: nothing left to hide.
bool already_masked(const SecretRule& rule, std::string_view text, const std::vector<Span>& spans) {
  return std::all_of(spans.begin(), spans.end(), [&](const Span& span) {
    return text.substr(span.begin, span.end - span.begin) == rule.mask;
  });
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
  if (rule.check->sign != LineSign::literals) {
    marks = &lines.lines_with(rule.check->sign);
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
  const bool by_bounds = rule.check->by_bounds != nullptr;
  size_t pos = 0;
  for (const Span& window : windows) {
    pos = std::max(pos, window.begin);
    while (pos <= window.end && re.Match(text, pos, window.end, RE2::UNANCHORED, match.groups.data(),
                                         by_bounds ? 1 : match.count)) {
      const size_t start = match.begin(0);
      size_t end = match.end(0);
      Verdict verdict;
      if (!rule_verdict(rule, re, match, by_bounds, verdict)) {
        pos = start + 1;
        continue;
      }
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
// true when that changed the text. The rule reads `in`, or `read` where
// given: `in` with its escaped quotes read as quotes, whose spans stand in
// `in` where its `origin` says.
bool mask_rule(const CompiledRules& compiled, size_t i, const std::string& in, std::string& out,
               const UnescapedQuotes* read = nullptr) {
  const SecretRule& rule = compiled.rules[i];
  out.clear();
  size_t copied = 0;
  bool changed = false;
  each_match(compiled, i, read ? std::string_view(read->text) : std::string_view(in), nullptr,
             [&](const Verdict& verdict) {
    if (!verdict.mask) return true;
    for (Span span : verdict.spans) {
      if (read) span = {read->origin[span.begin], read->origin[span.end]};
      if (span.begin < copied) continue;
      out.append(in, copied, span.begin - copied);
      out += rule.mask;
      // A mask found again where it stands changes nothing.
      const std::string_view masked(in.data() + span.begin, span.end - span.begin);
      if (masked != rule.mask) changed = true;
      copied = span.end;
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

// The rule that first finds a secret in `text` as it stands.
const SecretRule* first_secret_as_it_stands(const CompiledRules& compiled, std::string_view text, Reading reading) {
  std::optional<TextLines> lines;
  for (int i : rules_to_run(compiled, text)) {
    if (!lines && reading == Reading::lines) lines.emplace(text);
    if (rule_finds(compiled, static_cast<size_t>(i), text, lines ? &*lines : nullptr)) {
      return &compiled.rules[static_cast<size_t>(i)];
    }
  }
  return nullptr;
}

// The rule that first finds a secret in `text` as it stands, or else with
// its escaped quotes read as quotes.
const SecretRule* first_secret(const CompiledRules& compiled, std::string_view text, Reading reading) {
  if (const SecretRule* rule = first_secret_as_it_stands(compiled, text, reading)) return rule;
  const std::optional<UnescapedQuotes> unescaped = unescaped_quotes(text);
  return unescaped ? first_secret_as_it_stands(compiled, unescaped->text, reading) : nullptr;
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
  return std::string(family_name(rule->family));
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
    // The text again with its escaped quotes read as quotes; the masks go
    // into the text as it stands.
    if (std::optional<UnescapedQuotes> unescaped = unescaped_quotes(result)) {
      for (int i : rules_to_run(compiled, unescaped->text)) {
        if (!mask_rule(compiled, static_cast<size_t>(i), result, spare, &*unescaped)) continue;
        result.swap(spare);
        changed = true;
        unescaped = unescaped_quotes(result);
        if (!unescaped) break;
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
  const std::optional<UnescapedQuotes> unescaped = unescaped_quotes(utf8);
  for (size_t i = 0; i < compiled.rules.size(); ++i) {
    if (compiled.rules[i].id != id) continue;
    TextLines lines(utf8);
    if (rule_finds(compiled, i, utf8, &lines)) return true;
    if (!unescaped) return false;
    TextLines unescaped_lines(unescaped->text);
    return rule_finds(compiled, i, unescaped->text, &unescaped_lines);
  }
  return false;
}

std::vector<std::string> secret_rule_problems() { return compiled_rules().problems; }

std::vector<std::string> secret_rule_problems(std::span<const SecretRule> rules) {
  return compile_rules(rules).problems;
}

std::string redact_secrets(std::string_view text) { return redact(text); }

}  // namespace penlore

