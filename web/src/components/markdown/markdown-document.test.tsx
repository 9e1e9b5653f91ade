import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { renderToStaticMarkup } from "react-dom/server";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { describe, expect, it } from "vitest";
import { splitMarkdown } from "./blocks";
import { assignHeadingIds, type TreeNode } from "./heading-ids";
import { MarkdownDocument } from "./markdown-document";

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

function inParts(doc: MarkdownDocument): string {
  const parts = Array.from({ length: doc.partCount }, (_, i) => (
    <Fragment key={i}>{toJsxRuntime(doc.part(i), { Fragment, jsx, jsxs, passKeys: true })}</Fragment>
  ));
  return renderToStaticMarkup(<>{parts}</>);
}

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
];

describe("MarkdownDocument", () => {
  it.each(DOCUMENTS)("%s: parts give what the whole text gives", (_name, text) => {
    const doc = new MarkdownDocument(text, 1);
    expect(doc.partCount).toBeGreaterThan(3);
    expect(inParts(doc)).toBe(wholeText(text));
  });

  it("covers the first characters with the fewest parts, a short text with all of them", () => {
    const text = filler(40);
    const doc = new MarkdownDocument(text, 100);
    const first = doc.partsCovering(300);
    expect(first).toBeLessThan(doc.partCount - 1);
    expect(splitMarkdown(text, 100).parts.slice(0, first).join("\n").length).toBeGreaterThanOrEqual(300);
    expect(doc.partsCovering(text.length + 1)).toBe(doc.partCount);
    expect(doc.has(0)).toBe(false);
    doc.part(2);
    expect([doc.has(1), doc.has(2), doc.has(3)]).toEqual([true, true, false]);
  });
});

describe("splitMarkdown", () => {
  it.each([
    ["cuts after a blank line before a new block", "a\n\nb\n\nc", ["a\n", "b\n", "c"]],
    ["never inside a paragraph", "a\nb\nc", ["a\nb\nc"]],
    ["never before a list item or indented text", "- a\n\n- b\n\n  c\n\nd", ["- a\n\n- b\n\n  c\n", "d"]],
    ["never inside a fence", "```\na\n\nb\n```\n\nc", ["```\na\n\nb\n```\n", "c"]],
    ["never inside a comment", "<!--\n\na\n\n-->\n\nb", ["<!--\n\na\n\n-->\n", "b"]],
  ])("%s", (_name, text, parts) => {
    expect(splitMarkdown(text, 1).parts).toEqual(parts);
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
