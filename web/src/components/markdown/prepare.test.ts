import { describe, expect, it } from "vitest";
import { editCaretOffset, keepParagraphIndentation, stripLeadingFrontMatter } from "./prepare";

describe("stripLeadingFrontMatter", () => {
  it.each([
    ["a byte-order mark and two stacked blocks", "\uFEFF---\ntitle: A\n---\n---\ndate: 1\n---\n\n# Body", "# Body"],
    ["CR LF line breaks and blanks after the markers", "--- \r\nkey: v\r\n---\t\r\nBody", "Body"],
    ["a block that closes at the end of the text", "---\nk: v\n---", ""],
    ["a block of blank and comment lines only", "---\n\n# note\n  \n---\nBody", "Body"],
    ["an empty inner line", "---\n\n---\nBody", "Body"],
    ["keys with digits, '_' and '-'", "---\n  my_key-2: x\n---\nBody", "Body"],
    ["a block without a key line stays", "---\njust text\n---\n", "---\njust text\n---\n"],
    ["the second block stays when it has no key", "---\na: 1\n---\n---\nplain\n---\nX", "---\nplain\n---\nX"],
    ["a closing line needs a line of its own", "---\na: 1 ---\nBody", "---\na: 1 ---\nBody"],
    ["the first inner line is never the closing one", "---\n---\na: 1\n---\nBody", "Body"],
    ["an unclosed block stays", "---\na: 1\nBody", "---\na: 1\nBody"],
    ["an opening line with other text stays", "--- x\na: 1\n---\nBody", "--- x\na: 1\n---\nBody"],
    ["leading white space goes even without a block", "\n\n  Body", "Body"],
  ])("%s", (_name, input, expected) => {
    expect(stripLeadingFrontMatter(input)).toBe(expected);
  });
});

describe("editCaretOffset", () => {
  // The text with "|" where the caret goes; the bar is not part of the text.
  it.each([
    ["after the block and the blank line", "---\ntitle: A\n---\n\n|# Body\n"],
    ["after stacked blocks, CR LF and blank lines with spaces", "\uFEFF---\r\nk: v\r\n---\r\n---\ndate: 1\n---\n  \n\t\n|Body"],
    ["at the end of a text that is only front matter", "---\nk: v\n---\n|"],
    ["at the end of a block that closes the text", "---\nk: v\n---|"],
    ["the first line's own indentation kept", "---\nk: v\n---\n|    code"],
    ["at the start of a text without front matter", "|# Title\n\nText"],
    ["at the start of a text with a byte-order mark only", "|\uFEFF# Title"],
    ["at the start when the block has no key line", "|---\njust text\n---\nBody"],
    ["at the start of an empty text", "|"],
  ])("%s", (_name, marked) => {
    const at = marked.indexOf("|");
    expect(editCaretOffset(marked.slice(0, at) + marked.slice(at + 1))).toBe(at);
  });
});

describe("keepParagraphIndentation", () => {
  const nb = (n: number) => "&nbsp;".repeat(n);
  it.each([
    ["indented lines after a flush one", "Steps:\n    one\n\ttwo", `Steps:\n${nb(4)}one\n${nb(4)}two`],
    ["CR LF joined with LF", "Steps:\r\n  one\r\n", `Steps:\n${nb(2)}one\n`],
    ["a list line leaves the group alone", "- item\n    more", "- item\n    more"],
    ["a heading line leaves the group alone", "## A\n  b", "## A\n  b"],
    ["a quote line", "x\n> q\n  y", "x\n> q\n  y"],
    ["an ordered list line", "x\n1) a\n  y", "x\n1) a\n  y"],
    ["a rule line", "x\n  y\n***", "x\n  y\n***"],
    ["a table delimiter row", "| a | b |\n|:---|---:|\n  c", "| a | b |\n|:---|---:|\n  c"],
    ["an all-indented group is indented code", "    code\n    more", "    code\n    more"],
    ["fenced code is untouched", "```\nx\n  y\n```\nz\n  w", `\`\`\`\nx\n  y\n\`\`\`\nz\n${nb(2)}w`],
    ["tilde fences too", "~~~\nx\n  y\n~~~", "~~~\nx\n  y\n~~~"],
    ["a blank line ends a group", "a\n\n  b\nc", `a\n\n${nb(2)}b\nc`],
    ["a line without indentation is unchanged", "a\nb", "a\nb"],
  ])("%s", (_name, input, expected) => {
    expect(keepParagraphIndentation(input)).toBe(expected);
  });
});
