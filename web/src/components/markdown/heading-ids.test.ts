import { describe, expect, it } from "vitest";
import { assignHeadingIds, headingSlug } from "./heading-ids";

describe("headingSlug", () => {
  it.each([
    ["Intro", "intro"],
    ["  A - B  ", "a---b"],
    ["Hello,   World!", "hello-world"],
    ["snake_case & kebab-case", "snake_case--kebab-case"],
    ["?!.", "heading"],
    ["", "heading"],
    ["第一章：开始（上）", "第一章开始上"],
    ["《书名》…—·", "书名"],
    ["Tab\there", "tabhere"],
    ["Ünïcode Straße", "ünïcode-straße"],
  ])("%j gives %j", (text, slug) => {
    expect(headingSlug(text)).toBe(slug);
  });
});

const heading = (level: number, text: string, id?: string) => ({
  type: "element",
  tagName: `h${level}`,
  properties: id ? { id } : {},
  children: [{ type: "element", tagName: "em", properties: {}, children: [{ type: "text", value: text }] }],
});

function idsOf(headings: Array<ReturnType<typeof heading>>, extra: Array<{ type: string }> = []): unknown[] {
  const tree = { type: "root", children: [...extra, ...headings] };
  assignHeadingIds(tree);
  return headings.map((h) => h.properties.id);
}

describe("assignHeadingIds", () => {
  it.each([
    ["repeats count up", ["Intro", "Intro", "Intro"], ["intro", "intro-1", "intro-2"]],
    ["the window's ids are taken", ["Root", "penlore print root"], ["root-1", "penlore-print-root-1"]],
    ["a literal suffix does not collide", ["A", "A", "A-1"], ["a", "a-1", "a-1-1"]],
    ["levels share one count", ["X", "X"], ["x", "x-1"]],
  ])("%s", (_name, texts, ids) => {
    expect(idsOf(texts.map((t, i) => heading((i % 6) + 1, t)))).toEqual(ids);
  });

  it("keeps ids the renderer gave and does not reuse them", () => {
    const named = heading(2, "Footnotes", "footnote-label");
    const footnoteLabel = heading(2, "footnote label");
    expect(idsOf([named, footnoteLabel])).toEqual(["footnote-label", "footnote-label-1"]);
  });

  it("counts afresh on every run", () => {
    expect(idsOf([heading(1, "Intro")])).toEqual(["intro"]);
    expect(idsOf([heading(1, "Intro")])).toEqual(["intro"]);
  });
});
