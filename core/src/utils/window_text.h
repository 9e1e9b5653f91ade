// The texts the desktop side sends the window to show: an answer, a refusal,
// a reason, a step of the setup, a notice.
//
// They are written in English, each marked where it is written with
// `window_text("…")`: a whole text, or a template whose placeholders ({},
// {0}, {name}, as fmt reads them) are filled by fmt. The window shows them in
// its own language: its catalog of the desktop's texts
// (web/src/i18n/desktop-texts.ts) holds the Chinese of every marked text,
// keyed by the text exactly as marked, and reads what it is sent against
// those templates, taking a filled-in value that is itself a marked text
// (a reason inside "Push failed: {}") in its language too, and leaving any
// other value (a path, git's own output) as it came. A page test reads every
// `window_text("…")` of the sources and fails for one the catalog lacks.
//
// So a text the window shows is one literal, marked at the one place it is
// written, in a table's row or at its call; a text made of two (an answer
// and what a sync kept) is joined by a marked template too, "{}; {}", whose
// parts the window reads each on its own. Texts the user never sees (the
// log's lines, commit messages) are not marked.
//
// Threading: compile-time only.
#pragma once

#include <cstddef>

namespace penlore {

// `text` itself: the mark a test finds. Takes a string literal (adjacent
// literals join as usual), never a variable, so that every text the window
// may be sent stands in the sources as it is sent.
template <std::size_t N>
consteval const char (&window_text(const char (&text)[N]))[N] {
  return text;
}

}  // namespace penlore
