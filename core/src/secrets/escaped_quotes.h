// A text read as the user copied it from a string literal: its escaped
// quotes read as quotes. JSON written inside a program's or a shell's string
// escapes its own quotes (`-d "{\"password\":\"…\"}"`, `"{\"api_key\":\"…\"}"`),
// and a pair in it is the same pair as unescaped; the detector (redact.h)
// reads such a text a second time this way, after reading it as it stands.
//
// Pure functions of their input; safe from any number of threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore {

struct UnescapedQuotes {
  // The text with every run of backslashes before a quote (`\"`, `\\\"`,
  // `\'`) left out, the quote alone standing for it; a quote of a kind
  // that is escaped somewhere but not there delimits the string the escaped
  // ones stand in, and reads as a blank: what the string holds is read, as
  // the user copied it.
  std::string text;
  // Where each byte of `text`, and the end of `text`, stands in the text it
  // was read from: a quote whose backslashes were left out at the first of
  // them, so that a span of `text` ends before an escape, never inside one.
  std::vector<size_t> origin;
};

// The text with its escaped quotes read as quotes; none when it holds no
// escaped quote (nearly every text: one search for a backslash).
std::optional<UnescapedQuotes> unescaped_quotes(std::string_view text);

}  // namespace penlore
