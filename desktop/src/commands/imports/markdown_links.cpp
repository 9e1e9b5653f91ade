/*
 * Finds link and image destinations by letting md4c parse the body and turning the pointers it
 * gives the span callback back into offsets in the source. One Scan carries the parsed text and
 * the finds through the parse as user data; afterwards the offsets are shifted past the front
 * matter, sorted and made unique. Replacement walks that ordered list once and copies the text
 * between destinations unchanged.
 */
#include "commands/imports/markdown_links.h"

#include <md4c.h>

#include <algorithm>

#include "storage/files/front_matter.h"

namespace penlore {

namespace {

constexpr unsigned kReaderDialect = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_NOHTML;

struct Scan {
  std::string_view text;
  std::vector<LinkDestination> found;
};

// md4c hands a destination written in plain characters as a view into the
// parsed text; one it had to decode lies in a buffer of its own.
void take(Scan& scan, const MD_ATTRIBUTE& destination) {
  const char* begin = scan.text.data();
  const char* end = begin + scan.text.size();
  if (destination.size == 0 || destination.text < begin || destination.text + destination.size > end) return;
  const std::size_t offset = static_cast<std::size_t>(destination.text - begin);
  // In "[x](<a b.png>)" the offset is 5 and the size 7, so the brackets are looked for at 4 and
  // 12. The bounds tests keep both lookups inside the text.
  const bool bracketed = offset > 0 && scan.text[offset - 1] == '<' && offset + destination.size < scan.text.size() &&
                         scan.text[offset + destination.size] == '>';
  scan.found.push_back({offset, destination.size, bracketed});
}

int on_span(MD_SPANTYPE type, void* detail, void* data) {
  auto& scan = *static_cast<Scan*>(data);
  if (type == MD_SPAN_A) take(scan, static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
  if (type == MD_SPAN_IMG) take(scan, static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
  return 0;
}

// md4c calls its block, span and text handlers without a null test, so unused ones need a body; a
// non-zero return would stop the parse.
int on_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int on_leave_span(MD_SPANTYPE, void*, void*) { return 0; }
int on_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

// A bare destination ends at a blank, and a parenthesis or backslash in it can change where it
// ends or what it names. Balanced parentheses get brackets too, which spares counting them.
bool needs_brackets(std::string_view destination) {
  return destination.find_first_of(" \t()<>\\") != std::string_view::npos;
}

// The destination inside "<...>": its brackets and backslashes escaped.
std::string bracketed_text(std::string_view destination) {
  std::string out;
  for (char c : destination) {
    if (c == '<' || c == '>' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::vector<LinkDestination> markdown_link_destinations(std::string_view text) {
  // The reader shows the body: a link-like line of the front matter is none.
  const auto front = parse_strict_front_matter(text);
  // `after` points into `text`, so the difference is the length of the front matter.
  const std::size_t body = front ? static_cast<std::size_t>(front->after.data() - text.data()) : 0;
  Scan scan{text.substr(body), {}};
  MD_PARSER parser{};
  parser.flags = kReaderDialect;
  parser.enter_block = on_block;
  parser.leave_block = on_block;
  parser.enter_span = on_span;
  parser.leave_span = on_leave_span;
  parser.text = on_text;
  (void)md_parse(scan.text.data(), static_cast<MD_SIZE>(scan.text.size()), &parser, &scan);

  std::vector<LinkDestination> found = std::move(scan.found);
  for (LinkDestination& destination : found) destination.offset += body;
  // Spans are reported as they open: in "[![i](a.png)](b.md)" the outer link comes first with
  // offset 14, then the image with 6.
  std::sort(found.begin(), found.end(),
            [](const LinkDestination& a, const LinkDestination& b) { return a.offset < b.offset; });
  // unique drops only neighbours, so it depends on the sort above.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const LinkDestination& a, const LinkDestination& b) { return a.offset == b.offset; }),
              found.end());
  return found;
}

std::string replace_link_destinations(
    std::string_view text, const std::function<std::optional<std::string>(std::string_view)>& replace) {
  std::string out;
  std::size_t copied = 0;
  for (const LinkDestination& destination : markdown_link_destinations(text)) {
    auto replacement = replace(text.substr(destination.offset, destination.size));
    // No form of a destination holds a line break.
    if (!replacement || replacement->find_first_of("\r\n") != std::string::npos) continue;
    // A skipped destination leaves `copied` where it was, so its original characters go out with
    // this piece or with the tail.
    out.append(text.substr(copied, destination.offset - copied));
    // The existing brackets lie outside the replaced range; adding a pair here would double them.
    if (destination.bracketed) {
      out += bracketed_text(*replacement);
    } else if (needs_brackets(*replacement)) {
      out += '<' + bracketed_text(*replacement) + '>';
    } else {
      out += *replacement;
    }
    copied = destination.offset + destination.size;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace penlore
