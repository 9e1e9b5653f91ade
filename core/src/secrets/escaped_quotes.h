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
  // The lines of the text that hold a string with two escaped quotes or
  // more (a literal between quotes that are not escaped, or what stands
  // outside every literal of the line), each ended by a line break, with
  // those quotes read as quotes: a run of backslashes before a quote (`\"`,
  // `\\\"`, `\'`) is the quote alone, and the literal's own quotes read as
  // blanks, so that what it holds is read as the user copied it. A string
  // with one escaped quote (`'\''`, `"\"%s"`) is code, and stays as it is;
  // the rest of the text has been read as it stands.
  std::string text;
  // Where each byte of `text`, and the end of `text`, stands in the text it
  // was read from: a quote read from an escape at the first backslash, so
  // that a span of `text` ends before an escape, never inside one; a line's
  // break at the end of its line there.
  std::vector<size_t> origin;
};

// The text with its escaped quotes read as quotes; none when it holds no
// string of two escaped quotes (nearly every text: one search for a
// backslash).
std::optional<UnescapedQuotes> unescaped_quotes(std::string_view text);

}  // namespace penlore
