/*
 * Splits by one forward scan each: words and lines come back as views into the caller's text,
 * which must outlive them, while the NUL-separated entries are copied.
 */
#include "utils/text_split.h"

#include "utils/unicode.h"

namespace penlore {

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  // npos means that no word is open; otherwise this is the offset where the open word began.
  std::size_t start = std::string_view::npos;
  while (pos < text.size()) {
    std::size_t at = pos;
    bool space = is_white_space(next_char(text, pos));
    if (space && start != std::string_view::npos) {
      words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    // The lf > start test keeps an LF at offset 0 from reading before the text.
    size_t end = (lf > start && text[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

std::vector<std::string> split_nul(std::string_view bytes) {
  std::vector<std::string> entries;
  while (!bytes.empty()) {
    const size_t nul = bytes.find('\0');
    if (nul != 0) entries.emplace_back(bytes.substr(0, nul));
    // Without this break, npos + 1 would wrap to 0 and the loop would never end.
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
  return entries;
}

}  // namespace penlore
