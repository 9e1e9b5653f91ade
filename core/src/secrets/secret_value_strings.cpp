#include <algorithm>
#include <cstddef>

#include "secrets/secret_value_parts.h"

namespace penlore {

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
// Verbs that tell what to do.
constexpr std::string_view kImperatives[] = {
    "enter", "leave", "set",    "change", "replace", "fill", "put",      "insert",  "add",     "use",
    "type",  "copy",  "paste",  "click",  "see",     "choose", "confirm", "generate", "get",    "ask",
    "contact", "obtain", "request"};

bool is_message(std::string_view value) {
  if (!is_sentence(value)) return false;
  if (one_of(value.back(), ".!?:") || value.ends_with("\u2026")) return true;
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

// Words that go on a sentence after its verb: prepositions, articles,
// pronouns ("Found in …", "Generated by …", "Get it from …").
constexpr std::string_view kSentenceWords[] = {
    "in",   "on",   "at",    "from", "with", "by",   "via",  "using", "through", "into", "to",
    "for",  "under", "inside", "within", "the", "a",  "an",   "your",  "our",     "their", "its",
    "this", "that", "it",    "them", "as",   "per",  "once", "when",  "after",   "before", "here",
    "there", "one"};

// Verbs that tell where a value is or how it is made, before such a word
// ("Run with …", "Look in …"), and past participles that do not end in
// "ed" ("Found in …").
constexpr std::string_view kVerbs[] = {"run",   "create", "find",  "fetch", "read",     "store",  "keep",
                                       "look",  "check",  "pull",  "retrieve", "download", "export", "found",
                                       "kept",  "held",   "given", "shown", "sent",     "made",   "got",
                                       "taken", "written", "known", "built"};

// An instruction in place of a value, of any verb: a verb that tells what to
// do or where the value is, then a word that goes on the sentence, then
// anything, a command line or a number too ("Generate with openssl rand
// -hex 32", "Found in the Azure portal", "Stored in the team's vault"); a
// passphrase ("value with quotes and spaces", "correct horse battery
// staple") starts with no such verb.
bool is_instruction(std::string_view value) {
  std::string_view words[3];
  size_t count = 0;
  for (size_t start = 0; start < value.size() && count < 3;) {
    while (start < value.size() && is_blank_char(value[start])) ++start;
    size_t end = start;
    while (end < value.size() && !is_blank_char(value[end])) ++end;
    if (end > start) words[count++] = value.substr(start, end - start);
    start = end;
  }
  const auto letters = [](std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), is_ascii_letter);
  };
  if (count < 3 || !letters(words[0]) || !letters(words[1])) return false;
  const std::string_view verb = words[0];
  if (listed_word(kImperatives, verb)) return true;
  const bool other_verb = (verb.size() >= 5 && word_ends_with(verb, "ed")) || listed_word(kVerbs, verb);
  return other_verb && listed_word(kSentenceWords, words[1]);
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
  return is_css_selector(value) || is_label(value) || is_message(value) || is_instruction(value) ||
         is_url_or_path(value) ||
         is_name_path(value) || value.starts_with("arn:") || is_pattern(value) ||
         is_number_literal(value) || is_call(value);
}

bool prose_goes_on(std::string_view value, std::string_view next_word) {
  return !value.empty() && !next_word.empty() && is_ascii_letter(value.front()) &&
         std::all_of(value.begin(), value.end(), [](char c) { return is_ascii_letter(c) || c == '-' || c == '\''; });
}

}  // namespace penlore
