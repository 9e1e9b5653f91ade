import { describe, expect, it } from "vitest";
import type { Element, Root } from "hast";
import { CELL_WEIGHT } from "./blocks";
import {
  FIRST_SCREEN_WEIGHT,
  openDocument,
  PAGE_PARSE_CHARACTERS,
  partsCover,
  partsCovering,
  STEP_WEIGHT,
  stepEnd,
} from "./document-feed";
import { MarkdownDocument, PART_SIZE } from "./markdown-document";
import { PLAIN_TEXT_BYTES, plainTextDocument, plainTextParts, showsAsPlainText, utf8LengthBeyond } from "./plain-text";

const tags = (tree: Root) => tree.children.filter((c): c is Element => c.type === "element").map((c) => c.tagName);

describe("the size cut-off", () => {
  it.each([
    ["ASCII at the limit", "a".repeat(100), 100, false],
    ["ASCII past the limit", "a".repeat(101), 100, true],
    ["two-byte letters", "é".repeat(50), 100, false],
    ["two-byte letters past", "é".repeat(51), 100, true],
    ["three-byte letters", "中".repeat(33) + "a", 100, false],
    ["three-byte letters past", "中".repeat(34), 100, true],
    ["a four-byte character as its two halves", "😀".repeat(25), 100, false],
    ["four-byte characters past", "😀".repeat(25) + "a", 100, true],
  ])("%s", (_name, text, limit, beyond) => {
    expect(utf8LengthBeyond(text, limit)).toBe(beyond);
    expect(Buffer.byteLength(text) > limit).toBe(beyond);
  });

  it("shows a document above 2 MB as plain text, and one at 2 MB as Markdown", () => {
    const line = "| x | y |\n";
    const at = line.repeat(PLAIN_TEXT_BYTES / line.length) + "a".repeat(PLAIN_TEXT_BYTES % line.length);
    expect(showsAsPlainText(at)).toBe(false);
    expect(showsAsPlainText(`${at}b`)).toBe(true);
    expect(openDocument(`${at}b`).kind).toBe("plain");
    // Without a parsing thread (as here) a long document is parsed in the page.
    expect(openDocument("x".repeat(PAGE_PARSE_CHARACTERS + 1)).kind).toBe("page");
    expect(openDocument("# short").kind).toBe("page");
  });
});

describe("plain-text parts", () => {
  it.each([
    ["whole lines of at least the size", "aa\nbb\ncc\ndd\n", 4, ["aa\nbb\n", "cc\ndd\n"]],
    ["the last part shorter, without a final line break", "aaaa\nb", 4, ["aaaa\n", "b"]],
    ["a line longer than twice the size cut inside", "abcdefghij\nk", 2, ["abcd", "efgh", "ij\n", "k"]],
    ["never between the halves of a character", "a😀😀", 2, ["a😀", "😀"]],
    ["blank lines kept", "\n\n\nx\n", 1, ["\n", "\n", "\n", "x\n"]],
    ["nothing for an empty text", "", 4, []],
  ])("%s", (_name, text, size, parts) => {
    expect(plainTextParts(text, size)).toEqual(parts);
    expect(plainTextParts(text, size).join("")).toBe(text);
  });

  it("leaves the front matter out and draws each part as a block of its lines", () => {
    const parts = plainTextDocument("---\ntitle: x\n---\n\nline 1\nline 2\n<b>3</b>\n", 8);
    expect(parts.map((p) => p.length)).toEqual([14, 9]);
    const first = parts[0].tree.children[0] as Element;
    expect([first.tagName, first.properties.className, first.children]).toEqual([
      "div", ["plx-plain-text"], [{ type: "text", value: "line 1\nline 2\n" }],
    ]);
  });
});

describe("windows of a document", () => {
  const table = (rows: number) =>
    ["| " + Array.from({ length: 20 }, (_, c) => `h${c}`).join(" | ") + " |", "|" + " --- |".repeat(20),
      ...Array.from({ length: rows }, (_, r) => "| " + Array.from({ length: 20 }, (_, c) => `r${r}c${c}`).join(" | ") + " |")]
      .join("\n");

  it("cuts a 1,000-row table into parts of a few rows that the first parts' table takes in", () => {
    const doc = new MarkdownDocument(`# Rows\n\n${table(1000)}\n\nafter`);
    expect(doc.partCount).toBeGreaterThan(100);
    const first = doc.part(0);
    expect(tags(first.tree)).toEqual(["h1", "table"]);
    const body = (first.tree.children.find((c) => c.type === "element" && c.tagName === "table") as Element)
      .children.filter((c): c is Element => c.type === "element" && c.tagName === "tbody")[0];
    let rows = body.children.filter((c) => c.type === "element").length;
    for (let i = 1; i < doc.partCount - 2; i++) {
      const part = doc.part(i);
      expect(part.continues).toBe("table");
      // Sized by its cells: a few rows, never a part's size in characters of them.
      expect(part.tree.children.length * 20).toBeLessThanOrEqual(PART_SIZE / CELL_WEIGHT + 20);
      expect(part.weight).toBe(part.length + part.tree.children.length * 20 * CELL_WEIGHT);
      expect(new Set(tags(part.tree))).toEqual(new Set(["tr"]));
      rows += part.tree.children.length;
    }
    expect(rows).toBe(1000);
    expect(tags(doc.part(doc.partCount - 2).tree)).toEqual(["p"]);
  });

  it.each([
    ["nothing for nothing asked", 0, 0, true],
    ["the first part for its first character", 1, 1, true],
    ["one part for its whole length", 10, 1, true],
    ["two parts for one character more", 11, 2, true],
    ["the footnote section only with all the rest", 30, 3, true],
    ["every part when more is asked than there is", 31, 4, false],
  ])("covers %s", (_name, characters, count, covered) => {
    const lengths = [10, 10, 10, 0];
    const feed = { available: () => lengths.length, length: (i: number) => lengths[i], weight: (i: number) => 3 * lengths[i] };
    expect(partsCovering(feed, characters)).toBe(count);
    expect(partsCovering(feed, 3 * characters, "weight")).toBe(count);
    expect(partsCover(feed, characters)).toBe(covered);
  });

  it.each([
    ["parts while their weight stays within the budget", [4, 4, 4, 4, 4], 0, 5, 8, 2],
    ["from the parts already drawn", [4, 4, 4, 4, 4], 2, 5, 8, 4],
    ["at least one part, however heavy", [20, 1, 1], 0, 3, 8, 1],
    ["light parts after a heavy one stay for the next step", [1, 20, 1], 0, 3, 8, 1],
    ["never past the target", [1, 1, 1, 1], 0, 2, 8, 2],
    ["one part when the idle time is used up", [1, 1, 1], 0, 3, 8, 1, 0],
  ])("a drawing step takes %s", (_name, weights, shown, target, budget, end, timeLeft = 5) => {
    const made: number[] = [];
    const feed = { part: (i: number) => (made.push(i), null as never), weight: (i: number) => weights[i] };
    expect(stepEnd(feed, shown, target, budget, () => timeLeft)).toBe(end);
    // Each part is made (parsed) in the step that draws it, in order.
    expect(made).toEqual(Array.from({ length: end - shown }, (_, i) => shown + i));
  });

  const cellsIn = (node: Root | Element): number =>
    node.children.reduce((n, c) => n + (c.type === "element" ? (["td", "th"].includes(c.tagName) ? 1 : 0) + cellsIn(c) : 0), 0);

  it.each([
    ["a 20-column table of short cells", 20, 4],
    ["a 2-column table of longer cells", 2, 40],
  ])("weighs %s by its cells, so that a drawing step holds a bounded number of them", (_name, columns, width) => {
    const cells = (f: (c: number) => string) => `| ${Array.from({ length: columns }, (_, c) => f(c)).join(" | ")} |`;
    const text = [cells((c) => `h${c}`), `|${" --- |".repeat(columns)}`,
      ...Array.from({ length: 600 }, (_, r) => cells((c) => `r${r}c${c}`.padEnd(width, "x")))].join("\n");
    const doc = new MarkdownDocument(text);
    let most = 0;
    for (let shown = 0; shown < doc.partCount;) {
      const end = stepEnd({ part: (i) => doc.part(i), weight: (i) => doc.partWeight(i) }, shown, doc.partCount, STEP_WEIGHT, () => 1);
      let inStep = 0;
      for (let i = shown; i < end; i++) inStep += cellsIn(doc.part(i).tree);
      most = Math.max(most, inStep);
      shown = end;
    }
    // Before, a step of 16 KB of the 20-column table held 1,900 cells.
    expect(most).toBeLessThanOrEqual(STEP_WEIGHT / CELL_WEIGHT);
  });

  // Each commit's style and layout on the page's thread grows with the cells
  // it brings: 420 at once kept a 5,000-row table's longest busy stretch
  // above 200 ms on a loaded machine.
  it("draws a wide table at most 256 cells at a time, its first screen included", () => {
    const doc = new MarkdownDocument(table(5000));
    const feed = { available: () => doc.partCount, length: (i: number) => doc.part(i).length, weight: (i: number) => doc.partWeight(i) };
    const firstScreen = partsCovering(feed, FIRST_SCREEN_WEIGHT, "weight");
    const cellsOf = (from: number, to: number) => {
      let n = 0;
      for (let i = from; i < to; i++) n += cellsIn(doc.part(i).tree);
      return n;
    };
    expect(cellsOf(0, firstScreen)).toBeGreaterThan(100);
    expect(cellsOf(0, firstScreen)).toBeLessThanOrEqual(256);
    for (let shown = firstScreen; shown < Math.min(doc.partCount, firstScreen + 40);) {
      const end = stepEnd({ part: (i) => doc.part(i), weight: (i) => doc.partWeight(i) }, shown, doc.partCount, STEP_WEIGHT, () => 1);
      expect(cellsOf(shown, end)).toBeLessThanOrEqual(256);
      shown = end;
    }
  });
});
