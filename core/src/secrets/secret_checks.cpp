#include "secrets/secret_checks.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "secrets/secret_keys.h"
#include "secrets/secret_values.h"

namespace penlore {
namespace {

// What a token-shaped body may hold (check::token_shape).
constexpr std::string_view kTokenBodyCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-=";

// The value: the first masked group that took part, or the whole match.
std::string_view first_value(const SecretRule& rule, const RuleMatch& match) {
  for (int n = 1; n < match.count; ++n) {
    if ((rule.groups & (1u << n)) && match.took_part(n)) return match.group(n);
  }
  return match.group(0);
}

// The last masked group that took part (a URL's password after its user).
std::string_view last_value(const SecretRule& rule, const RuleMatch& match) {
  for (int n = match.count - 1; n >= 1; --n) {
    if ((rule.groups & (1u << n)) && match.took_part(n)) return match.group(n);
  }
  return first_value(rule, match);
}

size_t offset(const RuleMatch& match, std::string_view part) {
  return static_cast<size_t>(part.data() - match.text.data());
}

Verdict judge_shape(const SecretRule& rule, const RuleMatch& match) { return masked(group_spans(rule, match), true); }

Verdict judge_token(const SecretRule& rule, const RuleMatch& match) {
  if (is_placeholder_token(first_value(rule, match))) return not_secret(rule, match);
  return masked(group_spans(rule, match), true);
}

// The body: the first group from `body_group` on that took part. What
// stands before it is the provider's (a prefix, an account's number).
Verdict judge_generated(const SecretRule& rule, const RuleMatch& match) {
  std::string_view body = first_value(rule, match);
  for (int n = rule.body_group; n > 0 && n < match.count; ++n) {
    if (match.took_part(n)) {
      body = match.group(n);
      break;
    }
  }
  if (is_placeholder_token(body) || !looks_generated(body)) return not_secret(rule, match);
  return masked(group_spans(rule, match), true);
}

Verdict judge_token_shape(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view body = match.group(rule.body_group);
  if (body.find_first_not_of(kTokenBodyCharacters) != std::string_view::npos) return {};
  if (is_placeholder_token(first_value(rule, match)) || !looks_generated_body(body)) return {};
  return masked(group_spans(rule, match), true);
}

// A hash in its crypt form: its alphabet ('.', '/', letters and digits;
// hexadecimal for some) has no separators, so the whole hash is judged, not
// its longest part as a token's body is.
Verdict judge_password_hash(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view body = match.group(rule.body_group);
  if (is_placeholder_token(first_value(rule, match)) || !looks_generated(body) || entropy_bits(body) < 3.3) {
    return {};
  }
  return masked(group_spans(rule, match), true);
}

// A marker alone (`_SK_START = b"-----BEGIN OPENSSH PRIVATE KEY-----"`) or
// over an elided or stand-in body holds no key.
Verdict judge_key_material(const SecretRule& rule, const RuleMatch& match) {
  if (!holds_key_material(key_block_body(match.group(0)))) return not_secret(rule, match);
  return masked(group_spans(rule, match), true);
}

Verdict judge_encoded_key(const SecretRule& rule, const RuleMatch& match) {
  if (!encodes_private_key(match.group(0))) return {};
  return masked(group_spans(rule, match), true);
}

// Where the next field of a repr or a call's keyword arguments starts in a
// value (`None,host=localhost)`: a ',' then a name and '='); its end when
// none does.
size_t next_field(std::string_view value) {
  for (size_t comma = value.find(','); comma != std::string_view::npos; comma = value.find(',', comma + 1)) {
    size_t end = comma + 1;
    while (end < value.size() && (is_ascii_letter(value[end]) || is_ascii_digit(value[end]) || value[end] == '_')) {
      ++end;
    }
    if (end > comma + 1 && end < value.size() && value[end] == '=' && !is_ascii_digit(value[comma + 1])) {
      return comma;
    }
  }
  return value.size();
}

// The value of a field that `value` starts, where it stands among the
// fields of a debug repr or a call's keyword arguments
// (`Connection(db=0,password=None,host=localhost)`,
// `<Connection<host=localhost,password=None>>`): up to the next field, and
// without the brackets that close what opened before it on its line.
std::string_view in_fields(const RuleMatch& match, std::string_view value) {
  return without_closing_angles(match.text, offset(match, value), value.substr(0, next_field(value)));
}

// A value that opens with a quote is what the quotes hold (`password=""`
// of a signature's defaults is empty), and a string, never code; nor is a
// parameter's in a URL's query (`?token=…`), which is data. Elsewhere it
// may stand among a repr's fields (in_fields).
Verdict judge_literal(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view written = first_value(rule, match);
  std::string_view value = unquoted(written);
  const size_t begin = match.begin(0);
  const bool data = value.size() != written.size() || (begin > 0 && one_of(match.text[begin - 1], "?&"));
  if (!data) value = in_fields(match, value);
  if (is_placeholder(value) || (!data && is_code_value(value)) || bare_value(value).size() < 8) {
    return not_secret(rule, match);
  }
  return masked(group_spans(rule, match), true);
}

// A header's value: no code stands there, only a stand-in may.
Verdict judge_header_value(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view value = first_value(rule, match);
  if (is_stand_in(value)) return not_secret(rule, match);
  return masked(group_spans(rule, match), !names_a_secret(value) && bare_value(value).size() >= 8);
}

Verdict judge_colon_value(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view value = first_value(rule, match);
  // "Password:" in a string that the value's quote closes: a label; a
  // shell's default (`${PASSWORD:-$OTHER}`, `${PASSWORD:?unset}`).
  if (!value.empty() && (value.front() == '"' || value.front() == '\'') &&
      in_string(line_before(match.text, match.begin(0)), value.front())) {
    return {};
  }
  if (!value.empty() && one_of(value.front(), "-?+=") && value.data()[-1] == ':') return {};
  // `:type passphrase: :py:data:`bytes``: a role, not a value.
  if (value.starts_with(':')) return {};
  // A label, a selector or a path is none; words are masked as a value
  // always was here, but are none.
  if (const std::string_view inner = unquoted(value); is_code_string(inner)) {
    if (!is_sentence(inner) || inner.ends_with(':')) return {};
    return masked(group_spans(rule, match), false);
  }
  ValueKind kind = classify_unquoted(value);
  // The name says password: a word that reads as one is one.
  if (kind == ValueKind::code && reads_as_password(bare_value(value))) kind = ValueKind::literal;
  if (prose_goes_on(value, match.group(match.count - 1)) || kind == ValueKind::placeholder ||
      kind == ValueKind::code) {
    return {};
  }
  return masked(group_spans(rule, match), kind == ValueKind::literal && bare_value(value).size() >= 8);
}

Verdict judge_url_password(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view password = last_value(rule, match);
  if (is_stand_in(password)) return not_secret(rule, match);
  return masked(group_spans(rule, match), !names_a_secret(password));
}

Verdict judge_url_user(const SecretRule& rule, const RuleMatch& match) {
  return masked(group_spans(rule, match), looks_random(first_value(rule, match), false));
}

// `-u username:token` in documentation names the password.
Verdict judge_command_password(const SecretRule& rule, const RuleMatch& match) {
  const std::string_view value = first_value(rule, match);
  if (is_stand_in(value)) return not_secret(rule, match);
  return masked(group_spans(rule, match), !names_a_secret(value));
}

// A password a command line or sentence gives, of `min_length` characters
// or more; an option's, when `option`, quoted or random.
Verdict given_password_verdict(const SecretRule& rule, const RuleMatch& match, bool option,
                               size_t min_length = 6) {
  const std::string_view value = first_value(rule, match);
  if (!is_password_literal(value, min_length) || is_code_string(value)) return {};
  const bool quoted = value.data() > match.text.data() && one_of(value.data()[-1], "'\"`");
  if (option && !quoted && !looks_random(value, true)) return {};
  return masked(group_spans(rule, match), true);
}

Verdict judge_given_password(const SecretRule& rule, const RuleMatch& match) {
  return given_password_verdict(rule, match, false);
}

Verdict judge_option_password(const SecretRule& rule, const RuleMatch& match) {
  return given_password_verdict(rule, match, true);
}

Verdict judge_stated_password(const SecretRule& rule, const RuleMatch& match) {
  return given_password_verdict(rule, match, false, 4);
}

// The arguments of the call whose '(' is at `open`, up to its ')' on the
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

// A credential built from a user and a password: the second argument, when
// it is a password written out in quotes.
Verdict judge_second_argument(const SecretRule&, const RuleMatch& match) {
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

// Whether `value` is a YAML block scalar's indicator (`|`, `>-`, `|2+`):
// the value stands on the lines below.
bool is_block_indicator(std::string_view value) {
  if (value.empty() || (value.front() != '|' && value.front() != '>')) return false;
  return value.size() == 1 || std::all_of(value.begin() + 1, value.end(), [](char c) {
           return c == '-' || c == '+' || is_ascii_digit(c);
         });
}

// The lines of a block scalar whose key's line, indented by `indent`, ends
// at `line_end`: those below it indented more, or blank, from the first
// one's text on; empty when none is.
Span block_lines(std::string_view text, size_t line_end, size_t indent) {
  Span block{line_end, line_end};
  for (size_t line = line_end + 1; line < text.size();) {
    size_t next = text.find('\n', line);
    if (next == std::string_view::npos) next = text.size();
    size_t first = line;
    while (first < next && (text[first] == ' ' || text[first] == '\t')) ++first;
    const bool blank = first == next || text[first] == '\r';
    if (!blank && first - line <= indent) break;
    if (!blank && block.begin == line_end) block.begin = first;
    if (block.begin != line_end) block.end = next;
    line = next + 1;
  }
  if (block.begin == line_end) return {line_end, line_end};
  while (block.end > block.begin && (text[block.end - 1] == '\r' || text[block.end - 1] == ' ')) --block.end;
  return block;
}

// The values of a Secret's `data:` block: each line's value, or the lines
// of a block scalar below it, unless a placeholder; a block that holds a
// certificate or a public key and no private key is public.
Verdict judge_secret_data(const SecretRule&, const RuleMatch& match) {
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
      if (is_block_indicator(value.text)) {
        size_t indent = line;
        while (indent < line_end && (text[indent] == ' ' || text[indent] == '\t')) ++indent;
        const Span block = block_lines(text, line_end, indent - line);
        value.text = text.substr(block.begin, block.end - block.begin);
        value.mask_begin = block.begin;
        value.mask_end = block.end;
        if (value.text.empty()) value.kind = ValueKind::none;
      }
      const bool public_block =
          value.text.find("-----BEGIN ") != std::string_view::npos && !holds_private_key(value.text);
      if (!public_block && value.kind != ValueKind::placeholder && value.kind != ValueKind::none) {
        spans.push_back({value.mask_begin, value.mask_end});
        secret = secret || value.kind == ValueKind::literal || value.kind == ValueKind::code;
      }
    }
    line = line_end + 1;
  }
  if (spans.empty()) return {};
  return masked(std::move(spans), secret);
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

// A random value that prose introduces (`introduced`) or that stands right
// after the word.
Verdict prose_verdict(const SecretRule& rule, const RuleMatch& match, bool introduced) {
  const std::string_view value = first_value(rule, match);
  if (prose_in_code(match.text, match.begin(0), offset(match, value)) ||
      !looks_random(in_fields(match, value), introduced)) {
    return {};
  }
  return masked(group_spans(rule, match), true);
}

Verdict judge_prose(const SecretRule& rule, const RuleMatch& match) { return prose_verdict(rule, match, true); }

Verdict judge_after_word(const SecretRule& rule, const RuleMatch& match) { return prose_verdict(rule, match, false); }

// A value that prose introduces is the match's last word, unless a ':' or
// '=' in that word leaves in doubt where it starts.
std::optional<Verdict> prose_bounds_verdict(std::string_view text, size_t start, size_t end, bool introduced) {
  size_t begin = end;
  while (begin > start && !one_of(text[begin - 1], " \t\n\v\f\r\"'`<>")) {
    --begin;
  }
  const std::string_view word = text.substr(begin, end - begin);
  if (begin == start || word.find_first_of(":=") != std::string_view::npos) return std::nullopt;
  if (prose_in_code(text, start, begin) || !looks_random(word, introduced)) return Verdict{};
  return masked({{begin, end}}, true);
}

std::optional<Verdict> prose_by_bounds(const SecretRule&, std::string_view text, size_t start, size_t end) {
  return prose_bounds_verdict(text, start, end, true);
}

std::optional<Verdict> after_word_by_bounds(const SecretRule&, std::string_view text, size_t start, size_t end) {
  return prose_bounds_verdict(text, start, end, false);
}

}  // namespace

std::vector<Span> group_spans(const SecretRule& rule, const RuleMatch& match) {
  std::vector<Span> spans;
  for (int n = 1; n < match.count; ++n) {
    if ((rule.groups & (1u << n)) && match.took_part(n)) spans.push_back({match.begin(n), match.end(n)});
  }
  if (rule.groups == 0) spans.push_back({match.begin(0), match.end(0)});
  return spans;
}

Verdict masked(std::vector<Span> spans, bool secret) { return Verdict{true, secret, std::move(spans)}; }

Verdict not_secret(const SecretRule& rule, const RuleMatch& match) {
  return rule.always_masked ? masked(group_spans(rule, match), false) : Verdict{};
}

namespace check {
const ValueCheck shape{judge_shape};
const ValueCheck token{judge_token};
const ValueCheck generated{judge_generated};
const ValueCheck token_shape{judge_token_shape, LineSign::token_body};
const ValueCheck password_hash{judge_password_hash};
const ValueCheck key_material{judge_key_material};
const ValueCheck encoded_key{judge_encoded_key};
const ValueCheck literal{judge_literal};
const ValueCheck header_value{judge_header_value};
const ValueCheck colon_value{judge_colon_value};
const ValueCheck url_password{judge_url_password};
const ValueCheck url_user{judge_url_user};
const ValueCheck command_password{judge_command_password};
const ValueCheck given_password{judge_given_password};
const ValueCheck option_password{judge_option_password};
const ValueCheck stated_password{judge_stated_password};
const ValueCheck second_argument{judge_second_argument};
const ValueCheck secret_data{judge_secret_data};
const ValueCheck prose{judge_prose, LineSign::random_word, prose_by_bounds};
const ValueCheck after_word{judge_after_word, LineSign::random_word, after_word_by_bounds};
}  // namespace check

}  // namespace penlore
