/*
 * Runs small Markdown texts through the link finder and the replacer. The finder reports ranges
 * into the source text, so the first test cuts the destinations out before comparing, and their
 * order counts. The second compares the full rewritten text, so bytes outside a destination must
 * stay as they were.
 */
#include "commands/imports/markdown_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace penlore {
namespace {

// The brackets are added back because a range covers only what lies between them; otherwise a
// bracketed and a bare destination would look the same in the expected lists.
std::vector<std::string> destinations(std::string_view text) {
  std::vector<std::string> out;
  for (const LinkDestination& found : markdown_link_destinations(text)) {
    out.push_back((found.bracketed ? "<" : "") + std::string(text.substr(found.offset, found.size)) +
                  (found.bracketed ? ">" : ""));
  }
  return out;
}

TEST(MarkdownLinksTest, FindsWhatTheReaderTakesForLinksAndImages) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"![a](map.png) [b](notes.md \"t\") ![c](<my map.png>)", {"map.png", "notes.md", "<my map.png>"}},
      // One definition, however many links use it.
      {"![a][m] and [b][m]\n\n[m]: map.png 'Map'\n", {"map.png"}},
      {"| a | b |\n|---|---|\n| ![x](cell.png) | [y](row.md) |\n", {"cell.png", "row.md"}},
      {"- [ ] [task](todo.md)\n~~[gone](old.md)~~\n", {"todo.md", "old.md"}},
      // Code, raw HTML (shown as text) and the front matter hold no link.
      {"`![a](span.png)`\n\n```\n![b](fence.png)\n```\n\n    ![c](indented.png)\n", {}},
      {"<img src=\"raw.png\"> <a href=\"raw.md\">x</a>\n", {}},
      {"---\ntitle: [x](front.md)\n---\n\n[y](body.md)\n", {"body.md"}},
      // Written with an escape or a character reference: not in the text as the file's name.
      {"![a](a\\_b.png) ![b](a&amp;b.png) ![c](plain.png)", {"plain.png"}},
      {"no links [here] (x.md)", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(destinations(text), expected) << text;
}

TEST(MarkdownLinksTest, ReplacesDestinationsInPlace) {
  // Gets the destination without its angle brackets; nullopt leaves the link as written.
  const auto rename = [](std::string_view destination) -> std::optional<std::string> {
    if (destination == "map.png") return "20261215-map.png";
    // Spaces need the bracketed form: the bare `sea.png` gains brackets, while `<my map.png>`
    // keeps its one pair.
    if (destination == "my map.png" || destination == "sea.png") return "20261215-my (sea) map.png";
    // Inside brackets `<`, `>` and `\` each take a backslash, giving `<a\<b\>\\c.png>`.
    if (destination == "odd.png") return "a<b>\\c.png";
    // A destination cannot hold a line break, so this link must come out unchanged.
    if (destination == "broken.png") return "line\nbreak.png";
    return std::nullopt;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"![a](map.png \"Map\") [b](map.png)", "![a](20261215-map.png \"Map\") [b](20261215-map.png)"},
      {"![a](<my map.png>) ![b](sea.png)", "![a](<20261215-my (sea) map.png>) ![b](<20261215-my (sea) map.png>)"},
      {"![a](odd.png)", "![a](<a\\<b\\>\\\\c.png>)"},
      {"[r]: map.png\n\n![a][r] ![b][r]\n", "[r]: 20261215-map.png\n\n![a][r] ![b][r]\n"},
      {"![a](other.png) `![b](map.png)` ![c](broken.png)", "![a](other.png) `![b](map.png)` ![c](broken.png)"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(replace_link_destinations(text, rename), expected) << text;
}

}  // namespace
}  // namespace penlore
