import { renderToStaticMarkup } from "react-dom/server";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { describe, expect, it } from "vitest";
import { splitMarkdown } from "./blocks";
import { assignHeadingIds, type TreeNode } from "./heading-ids";
import { MarkdownDocument } from "./markdown-document";
import { PartsView } from "./PartsView";
import { TABLE_CHUNK_WEIGHT, tableChunkStarts } from "./table-chunks";

// The renderer over the whole text at once: what the reader showed before
// documents were cut into parts.
function wholeText(text: string): string {
  const headingIds = () => (tree: TreeNode) => assignHeadingIds(tree);
  return renderToStaticMarkup(
    <Markdown remarkPlugins={[remarkGfm]} rehypePlugins={[headingIds]}>
      {text}
    </Markdown>,
  );
}

// The reader's own drawing of the parts: continuing parts inside the table
// or paragraph that they continue.
function inParts(doc: MarkdownDocument): string {
  const parts = Array.from({ length: doc.partCount }, (_, i) => doc.part(i));
  return renderToStaticMarkup(<PartsView parts={parts} count={parts.length} components={{}} />);
}

const row = (i: number) => `| r${i} *a* | \\| ${i}[^t] | [l](https://x.org/${i}) |`;
const table = (rows: number) =>
  ["| A | B | C |", "|:--|:-:|--:|", ...Array.from({ length: rows }, (_, i) => row(i))].join("\n");
const paragraphLines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i} with **bold** and a [link][r]`).join("\n");

const filler = (n: number) => Array.from({ length: n }, (_, i) => `Filler paragraph ${i}.`).join("\n\n");

const DOCUMENTS: Array<[string, string]> = [
  [
    "footnotes referred to across parts, twice, in any case",
    ["Start[^a] and[^Long note].", filler(4), "Again[^A].", "[^a]: First note.", filler(3),
      "[^long note]: Second\n    with a second line.\n\n    And a paragraph.", "End[^a]."].join("\n\n"),
  ],
  [
    "reference links and images across parts, first definition wins",
    ["[one][ref] [ref] [Ref][] ![pic][img] [missing][nothing]", filler(3), "# Heading\n[ref]: https://example.org/a",
      "[img]: /pics/a.png\n  \"A title\"", filler(2), "[ref]: https://example.org/second",
      "Text\n[nothing]: /not-a-definition", "[ref] again"].join("\n\n"),
  ],
  [
    "heading ids counted over the whole document",
    ["# Intro", filler(2), "## Intro", "# Root", filler(2), "### Intro", "# Footnote label", "x[^n]",
      "[^n]: note"].join("\n\n"),
  ],
  [
    "fenced code and HTML blocks that hold blank lines",
    ["```js", "a();", "", "# not a heading", "", "```", filler(2), "~~~~", "", "~~~", "still code", "", "~~~~",
      "<!-- a comment", "", "# inside", "", "-->", filler(2), "<pre>", "", "x", "", "</pre>", "after", "```",
      "", "unclosed fence to the end"].join("\n"),
  ],
  [
    "lists, quotes, tables, raw HTML and filtered addresses",
    ["- loose", "", "- list", "", "  indented more", "", "1. one", "", "2. two", "", "Paragraph <b>raw</b>", "",
      "> quote", "", "> second quote", "", "| a | b |", "|---|---|", "| 1 | 2 |", "",
      "[bad](javascript:alert(1)) www.example.com ~~gone~~", "",
      "- [x] done", "- [ ] open"].join("\n"),
  ],
  [
    "a long table continued over parts, rows with cells missing or to spare",
    [filler(2), table(12), "| short |", "| 1 | 2 | 3 | 4 |", "|no pipe at the start? it ends the cutting", "| but | a row |",
      "", "[^t]: in a cell", filler(1), table(3)].join("\n\n").replace("\n\n| short", "\n| short")
      .replace("\n\n| 1 | 2", "\n| 1 | 2").replace("\n\nno pipe", "\nno pipe").replace("\n\n| but", "\n| but"),
  ],
  [
    "a long paragraph continued over parts, hard breaks and lazy lines kept",
    ["# Title", paragraphLines(30), "tail  ", "after a hard break\\", "and a backslash break", paragraphLines(5),
      "", "[r]: https://example.org/r", "", "> quote", "lazy " + paragraphLines(8), "", paragraphLines(10),
      "- item", paragraphLines(3)].join("\n"),
  ],
  [
    "a paragraph that ends as a setext heading or meets a table or a list",
    [paragraphLines(12), "a | b", "--|--", "x | y", "", paragraphLines(12), "- list item ends it", paragraphLines(6),
      "", paragraphLines(3), "==="].join("\n"),
  ],
];

describe("MarkdownDocument", () => {
  it.each(DOCUMENTS)("%s: parts give what the whole text gives", (_name, text) => {
    const doc = new MarkdownDocument(text, 1);
    expect(doc.partCount).toBeGreaterThan(3);
    expect(inParts(doc)).toBe(wholeText(text));
  });

  it("draws a table heavier than a chunk as consecutive tables holding its rows in order, the header once", () => {
    const text = `${filler(1)}\n\n${table(600)}\n\nafter`;
    const doc = new MarkdownDocument(text);
    const parts = Array.from({ length: doc.partCount }, (_, i) => doc.part(i));
    const tableWeights = parts.slice(1, -2).map((p) => p.weight);
    expect(tableWeights.reduce((a, b) => a + b)).toBeGreaterThan(3 * TABLE_CHUNK_WEIGHT);
    const html = inParts(doc);
    const whole = wholeText(text);
    const rows = (h: string) => h.match(/<tr>.*?<\/tr>/g);
    expect(rows(html)).toEqual(rows(whole));
    expect(html.match(/<table/g)).toHaveLength(tableChunkStarts(tableWeights).length);
    expect(html.match(/<thead>/g)).toHaveLength(1);
    // Around the chunks, the document is what the whole text gives.
    const outside = (h: string) => [h.slice(0, h.indexOf("<table")), h.slice(h.lastIndexOf("</table>"))];
    expect(outside(html)).toEqual(outside(whole));
  });

  it("covers the first characters with the fewest parts, a short text with all of them", () => {
    const text = filler(40);
    const doc = new MarkdownDocument(text, 100);
    const first = doc.partsCovering(300);
    expect(first).toBeLessThan(doc.partCount - 1);
    expect(splitMarkdown(text, 100).parts.slice(0, first).reduce((n, p) => n + p.length, 0)).toBeGreaterThanOrEqual(300);
    expect(doc.partsCovering(text.length + 1)).toBe(doc.partCount);
    expect(doc.has(0)).toBe(false);
    doc.part(2);
    expect([doc.has(1), doc.has(2), doc.has(3)]).toEqual([true, true, false]);
  });
});

describe("splitMarkdown", () => {
  it.each([
    ["cuts after a blank line before a new block", "a\n\nb\n\nc", 1, ["a\n", "b\n", "c"]],
    ["inside a paragraph only past four part sizes", "a\nb\nc", 2, ["a\nb\nc"]],
    ["never before a list item or indented text", "- a\n\n- b\n\n  c\n\nd", 1, ["- a\n\n- b\n\n  c\n", "d"]],
    ["never inside a fence", "```\na\n\nb\n```\n\nc", 1, ["```\na\n\nb\n```\n", "c"]],
    ["never inside a comment", "<!--\n\na\n\n-->\n\nb", 1, ["<!--\n\na\n\n-->\n", "b"]],
    ["a table before its rows after the first, repeating its head", "|a|b|\n|-|-|\n|1|2|\n|3|4|\n\nc", 1,
      ["|a|b|\n|-|-|\n|1|2|", "table:|a|b|\n|-|-|\n|3|4|\n", "c"]],
    ["no table without a blank line before, or with another cell count", "x\n|a|b|\n|-|-|\n|1|2|\n\n|a|\n|-|-|\n|1|", 1,
      ["x\n|a|b|\n|-|-|\n|1|2|\n", "|a|\n|-|-|\n|1|"]],
    ["no cut in a table that a line without '|' may go on", "|a|\n|-|\n|1|\n|2|\n3\n\nc", 1, ["|a|\n|-|\n|1|\n|2|\n3\n", "c"]],
    ["a paragraph between plain lines, the part ending with it", "aaaa\nbbbb\n\n- c\nd", 1.25,
      ["aaaa", "paragraph:bbbb\n", "- c\nd"]],
    ["no paragraph cut after a hard break, or in one that a setext line ends", "aaaa\nbb  \ncc\n\nxxxx\nyyyy\n===", 1.25,
      ["aaaa", "paragraph:bb  \ncc\n", "xxxx\nyyyy\n==="]],
  ])("%s", (_name, text, size, parts) => {
    expect(splitMarkdown(text, size).parts.map((p) => (p.continues ? `${p.continues}:` : "") + p.text)).toEqual(parts);
  });

  it("finds the first definition of each label where one may start", () => {
    const text = "[A  b]: /one\n[c]: /two\n\"title\"\n\ntext\n[d]: /no\n\n[a b]: /again\n[^Note]: x";
    expect(splitMarkdown(text, 1).definitions).toEqual([
      { label: "a b", footnote: false, source: "[A  b]: /one" },
      { label: "c", footnote: false, source: "[c]: /two\n\"title\"" },
      { label: "note", footnote: true, source: "" },
    ]);
  });
});
