// Where in a text a rule of the secret detector (secret_rules.h) may find
// something: the detector's fast path for `contains_secret`. A rule whose
// matches stay on one line runs only on the lines where something tells
// that it may: one of the literals its pattern needs (RE2's prefilter reads
// them), or for the rules that match wherever code names a secret, the
// value their check needs (LineSign: a pair's value that may count, a word
// that looks random, a token's body). A line without it holds matches whose
// verdict is none alone, and skipping those changes nothing: such a match
// masks nothing and is no secret, and the search after it goes on from its
// next character. The marks are a hint of where to look; the rule's pattern
// and check, run on those lines, say what is there, and a test holds the
// lines' verdicts to those of the whole text (secret_family_whole_text).
//
// A TextLines belongs to one thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/secret_rule.h"

namespace penlore {

// A text as the prefilters read it: where its lines start; the lines that
// hold a sign RE2 folds into a letter (the Kelvin sign and the long s,
// U+212A and U+017F); and the lines with each LineSign.
// Each is made when first needed, once for every rule that needs it.
class TextLines {
 public:
  explicit TextLines(std::string_view text);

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

  const std::vector<size_t>& folded_lines();

  // The lines with `sign` (not LineSign::literals), one mark a line.
  const std::vector<char>& lines_with(LineSign sign);

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
  std::vector<size_t> folded_;
  bool folded_known_ = false;
  std::array<std::vector<char>, kLineSigns> signs_;
  std::array<bool, kLineSigns> signs_known_{};
};

// Marks the lines that hold one of `literals` (in lower case), whatever the
// case of the text's letters, and those with a sign RE2 folds into a letter.
void mark_literals(const std::vector<std::string>& literals, TextLines& lines, std::vector<char>& marks);

}  // namespace penlore
