// What the secret detector (redact.h) asks of the texts its rules find: does
// a name say that its value is a secret, is a value a literal or code (an
// identifier, a call, a member access, an expression, a type, an
// environment lookup), is it a placeholder, does it look random.
//
// The rule a literal must pass: a value is a secret only when it is written
// out. `password = request.form.get("password")`, `token: ${TOKEN}`,
// `api_key = settings.API_KEY` and `ghp_xxxx…` name or stand for a secret
// kept elsewhere; `password = "Zk3…"` and `DB_PASS=hunter2hunter2` are one.
//
// Defined in parts by what each knows (names, code, strings, stand-ins,
// shapes, passwords, lines; secret_value_parts.h lists them).
//
// Pure functions of their input; safe from any number of threads.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/secret_words.h"
#include "utils/ascii.h"

namespace penlore {



// A stand-in for a value: a private key's block without key material
// (holds_key_material), a certificate or a public key encoded in base64 or
// for a URL (encodes_public_block: public), nothing or blanks, `<…>`,
// `${…}`, `$NAME`, `{{…}}`, `%…%`, a template's `!Ref name`, a masked
// value, one repeated character, characters in their order alone or after
// a provider's prefix ("1234567890abcdef", "xoxp-1234567890"), a value
// holding "xxx", "changeme", "example", "placeholder" or "redacted", one
// starting with "your", and words such as "null", "none" and "true".
// Masking leaves it.
bool is_stand_in(std::string_view value);

// A secret's name written where its value goes ("secret", "db_password",
// "API_KEY", "authToken", "x-api-key"): masked, but no secret.
bool names_a_secret(std::string_view value);

// No secret: a stand-in or a name (`is_stand_in`, `names_a_secret`).
bool is_placeholder(std::string_view value);

// A stand-in for a provider's token (`ghp_xxxx…`, `AKIAXXXXXXXXXXXXXXXX`,
// `sk_live_<your key>`, a run of one character, characters in their
// order): narrower than `is_placeholder`, since a provider's own documented
// examples (AWS's "…EXAMPLE" keys) are written like real ones and are kept
// out all the same.
bool is_placeholder_token(std::string_view token);

// Whether a token's body of letters and digits looks generated rather than
// written: it holds a digit, or its letters mix cases about evenly (an
// identifier such as `hf_PreTrainedTokenizerFast` does neither).
bool looks_generated(std::string_view body);

// A word or name written as code: letters (or '_' and '$') first, then
// letters, digits and '_', split into words at '_' and case changes, no
// digit inside a word ("settings", "token_provider", "localStorage",
// "Base64"; not "Tr0ub4dor", "hunter2hunter2").
bool is_word_like(std::string_view identifier);

// The name's words: split at '_', '-', '.', ':' and where a lower-case letter
// or digit meets an upper-case one. Each word is the part of the name that
// spells it, in the name's own case (compare with word_is): a value is
// judged for every name and value on a page, and copies of its words cost
// more than the judging.
class NameWords {
 public:
  explicit NameWords(std::string_view name);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view operator[](size_t i) const { return data()[i]; }
  std::string_view front() const { return data()[0]; }
  std::string_view back() const { return data()[size_ - 1]; }
  const std::string_view* begin() const { return data(); }
  const std::string_view* end() const { return data() + size_; }

 private:
  void push(std::string_view word);
  const std::string_view* data() const { return size_ > kInline ? more_.data() : inline_.data(); }

  // Names of more words than this are rare: only they allocate.
  static constexpr size_t kInline = 16;
  std::array<std::string_view, kInline> inline_{};
  std::vector<std::string_view> more_;
  size_t size_ = 0;
};

// A table of the bytes of a set: a character's test is one load, where a
// value's every character is tested.
struct ByteSet {
  std::array<bool, 256> has{};
  constexpr explicit ByteSet(std::string_view set) {
    for (char c : set) has[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool operator()(char c) const { return has[static_cast<unsigned char>(c)]; }
};

// The value without surrounding quotes and trailing punctuation. Inline, as
// the few helpers below: every part of the value checks asks them of every
// value it judges.
inline std::string_view bare_value(std::string_view value) {
  constexpr ByteSet kQuoteMarks("\"'`");
  constexpr ByteSet kTrailingPunctuation("\"'`.,;:!?)]}");
  while (!value.empty() && kQuoteMarks(value.front())) value.remove_prefix(1);
  while (!value.empty() && kTrailingPunctuation(value.back())) value.remove_suffix(1);
  return value;
}

// Whether `c` is one of the few characters of `set`; a ByteSet where every
// character of a value is tested.
constexpr bool one_of(char c, std::string_view set) {
  for (char s : set) {
    if (c == s) return true;
  }
  return false;
}

// Whether `word` is `lower` (in lower case) in any case.
inline bool word_is(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower_ascii(word[i]) != lower[i]) return false;
  }
  return true;
}

// Words (in lower case) to find in a value in any case, with a table of
// their first letters: most of a value's characters start none of them.
template <size_t N>
class Markers {
 public:
  static_assert(N <= 32);
  constexpr explicit Markers(const std::string_view (&words)[N]) {
    for (size_t i = 0; i < N; ++i) {
      words_[i] = words[i];
      starts_[static_cast<unsigned char>(words_[i].front())] |= 1u << i;
    }
  }

  bool in(std::string_view text) const {
    for (size_t at = 0; at < text.size(); ++at) {
      for (uint32_t words = starts_[static_cast<unsigned char>(lower_ascii(text[at]))]; words != 0;
           words &= words - 1) {
        const std::string_view word = words_[static_cast<size_t>(std::countr_zero(words))];
        if (word.size() <= text.size() - at && word_is(text.substr(at, word.size()), word)) return true;
      }
    }
    return false;
  }

 private:
  std::array<std::string_view, N> words_{};
  // For each first letter, the words that start with it, one bit each.
  std::array<uint32_t, 256> starts_{};
};

// The stems of a name that may say secret (secret_words.h), found in any case.
inline constexpr Markers kSecretNameMarkers(kSecretNameStems);

// Whether `word` ends with `lower` (in lower case) in any case.
bool word_ends_with(std::string_view word, std::string_view lower);

// How sure a name is that its value is a secret.
enum class NameSays {
  nothing,
  // "…_pw", "…_key", "…Key", "key", "sonar.login", "…_REPORTER_ID": the
  // value must also look random.
  weak,
  // "DB_PASS", "debug-pass": random by the lower bar of a value that prose
  // introduces.
  loose,
  // "password", "aws_session_token", "SOFTLAYERAPIKEY".
  strong,
};
NameSays name_says_secret(std::string_view name);

// What stands where a pair's value goes.
enum class ValueKind {
  none,         // nothing, or a quote that opens nothing
  literal,      // written out: a quoted string, or an unquoted word
  code,         // an identifier, call, member access, expression or type
  placeholder,  // a stand-in (is_stand_in)
  named,        // a secret's name (names_a_secret)
};

struct ScannedValue {
  ValueKind kind = ValueKind::none;
  bool quoted = false;
  // A quoted value whose quote closes on its line.
  bool closed = false;
  // The literal's text: inside the quotes, or the unquoted run.
  std::string_view text;
  // The part to mask: the literal's text and, after a closing quote, the
  // characters glued to it, so that masking the result finds the same value.
  size_t mask_begin = 0;
  size_t mask_end = 0;
  // The word after an unquoted value on the same line ("Password: choose
  // at least …"), empty when none.
  std::string_view next_word;
  // A lone word that code could name but that reads as a password
  // (reads_as_password): written out only after a password's name.
  bool password_only = false;
};

// Reads the value that starts at `pos` of `text` (after blanks): a quoted
// string (with a prefix such as f, b, r or @; escapes read; cut short at the
// end of the line) or an unquoted run up to a blank, a quote, ';', '&' or
// ','. A string that is joined to more ("…" + x), an f-string or template
// with fields, and a run that calls, indexes or reaches into something are
// code; so is a lone identifier that reads as one ("new_password"). With
// `written_out` (a shell's or an environment file's `NAME=value`, where no
// code stands) an unquoted run is a literal unless a stand-in or a name.
ScannedValue scan_value(std::string_view text, size_t pos, bool written_out = false);

// scan_value's bounds alone: its kind is code or none where the bounds
// settle that, and literal where it is still to be classified. Classifying
// costs most of a scan, and most values are refused by their text first.
ScannedValue scan_value_bounds(std::string_view text, size_t pos);

// The kind scan_value gives a value that scan_value_bounds read.
ValueKind classify_scanned(const ScannedValue& value, bool written_out = false);

// Whether an unquoted run is code rather than a literal (see scan_value).
bool is_code_value(std::string_view run);

// What an unquoted run is: a stand-in, a secret's name, code or a literal;
// never code when `written_out` (see scan_value).
ValueKind classify_unquoted(std::string_view run, bool written_out = false);

// classify_unquoted of a run that may be code, whose is_code_value is
// already known to be `code`.
ValueKind classify_unquoted_code(std::string_view run, bool code);

// Whether `value` is a plain word that more words follow: an instruction
// ("Password: choose at least 12 characters", "TOKEN: Non-zero token for
// …"), not a value.
bool prose_goes_on(std::string_view value, std::string_view next_word);

// Whether a run of letters, digits and '_' reads as a name: one plain word
// ("Operator"), or words of two letters or more ("OAuth2ProviderUtils",
// "kEnumerableProperty"); random letters change case every letter or two.
// With `counted`, a count may end it ("ConnectionString1").
bool is_identifier_shaped(std::string_view value, bool counted = true);

// A quoted value that is markup or code where a secret could stand: a CSS
// selector ("#add-password"), a label ("Password:"), words of a message or
// a test's title, a URL or a path of names, an ARN, a regular expression,
// a number, version or address.
bool is_code_string(std::string_view value);

// Words and blanks only ("foo token", "Enter your new password.", "leave
// empty if not used"): a message, a name or a test's title.
bool is_sentence(std::string_view value);

// Whether a token's body (what follows its prefix) holds a generated
// secret: its longest run between '_', '-' and '.' is 16 characters or
// more, holds digits and carries 3.3 bits per character. With letters of
// both cases, fewer than 64 in 100 of its characters stand in words of
// three letters or more, and fewer than 40 in 100 in such words that can be
// spoken; in one case, it is 20 or more with three runs of digits. A
// digest's hexadecimal, a name's words ("glVertexAttrib4fvNV") and a
// name's widths ("TruncF128toI128U") are none. About nine in ten generated
// bodies pass; a name's seldom does.
bool looks_generated_body(std::string_view body);

// A password written where a command line, a constructor or a sentence
// gives one: `min_length` characters or more, no blank, not a stand-in, a
// name, a keyword, a number, a port or an option.
bool is_password_literal(std::string_view value, size_t min_length = 6);

// Whether a lone word that code could name (an identifier) reads as a
// password where a password's name puts it: letters and digits mixed, in
// any order and either case ("Winter2025Rocks", "correctHorse42",
// "2024Spring"), where its digits stand not telling; not a secret's name
// with a count ("dbPassword2"), a name with one digit at its end
// ("userInput1"), a width's digits ("utf8Decoder") or a stand-in
// ("changeme123"). Words joined by '_' are a name's.
bool reads_as_password(std::string_view word);

// Whether `word` holds letters and digits, and nothing else: the first of
// reads_as_password's tests, which alone tells where it may say yes.
bool letters_and_digits(std::string_view word);

// How many different signs (neither letters nor digits) the value holds:
// many kinds ("m{{h}o)p${e]nob(…") are written, not words joined by one.
size_t kinds_of_signs(std::string_view value);

// Whether the text holds a blank or a tab.
inline bool has_blank(std::string_view text) { return text.find_first_of(" \t") != std::string_view::npos; }

// The shape of a UUID, 8-4-4-4-12 hexadecimal digits: an identifier.
bool is_uuid(std::string_view value);

// Whether the word at `at` of `text` is a content digest in the integrity
// form that lock files, HTML and Nix write (`sha512-<base64>`): a hash's
// name (md5, sha1, sha224, sha256, sha384, sha512), '-', and the base64 or
// hexadecimal of exactly that hash's length, nothing of a word after it.
// A digest of public content, not a credential.
bool is_integrity_digest(std::string_view text, size_t at);

// Whether `value` is random by the entropy rule: stripped of quotes and
// trailing punctuation and not a placeholder, URL or path, it is 8 to 256
// characters long, mixes at least two kinds of characters (lower-case
// letters, upper-case letters, digits, other signs), one of them digits or
// upper-case letters, is no run of characters in their order
// ("ABCDEF…0123456789"), and carries at least 2.5 bits per character of
// Shannon entropy over its own characters. A value right after the word,
// with nothing introducing it (not `introduced`), must be at least 16
// characters, hold a digit and carry at least 3 bits per character. A plain
// word ("choose", "refreshed") is never random: one kind of character.
bool looks_random(std::string_view value, bool introduced);

// Shannon entropy of the value's own characters, in bits per character.
double entropy_bits(std::string_view value);

// Where a value stands in its text.

// The line that holds `pos`, up to `pos`.
inline std::string_view line_before(std::string_view text, size_t pos) {
  size_t start = pos;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  return text.substr(start, pos - start);
}

// The text without blanks and tabs at either end.
inline std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank_char(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank_char(text.back())) text.remove_suffix(1);
  return text;
}

// Whether `line` ends with one of `words` as a word of its own, then blanks.
bool ends_with_keyword(std::string_view line, std::initializer_list<std::string_view> words);

// Whether the line is a comment: its words are prose, where only a value
// that looks random gives a secret.
bool is_comment_line(std::string_view line);

// Whether a string opened by `quote` before the end of `line` is still open
// there: a name stands inside a message ("shlex: token=" + x).
bool in_string(std::string_view line, char quote);

// `value`, which starts at `begin` of `text`, without the '>' at its end
// that close a '<' opened before it on its line: a debug repr's
// (`<Connection<host=localhost,password=None>>`), not the value's.
std::string_view without_closing_angles(std::string_view text, size_t begin, std::string_view value);

// What a value's quotes hold (`"Confirm password:",` holds `Confirm
// password:`); an unquoted value as it is.
std::string_view unquoted(std::string_view value);

}  // namespace penlore
