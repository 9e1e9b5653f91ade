import { describe, expect, it } from "vitest";
import { rowOffsets, scrollToShow, visibleRows } from "./row-window";

describe("the rows of a long list to render", () => {
  // Two folders of 50 px, then files of 30 px.
  const offsets = rowOffsets([50, 50, ...Array<number>(98).fill(30)]);

  it("sums the heights into row tops and the total", () => {
    expect(offsets.slice(0, 4)).toEqual([0, 50, 100, 130]);
    expect(offsets.at(-1)).toBe(100 + 98 * 30);
    expect(rowOffsets([])).toEqual([0]);
  });

  it.each<[number, number, number, [number, number]]>([
    [0, 300, 0, [0, 9]],
    [0, 300, 2, [0, 11]],
    [49, 10, 0, [0, 2]],
    [130, 60, 1, [2, 6]],
    [100 + 88 * 30, 300, 3, [87, 100]],
    [99999, 300, 0, [99, 100]],
  ])("scrolled to %i with %i px shown and %i more: rows %j", (top, height, overscan, range) => {
    expect(visibleRows(offsets, top, height, overscan)).toEqual(range);
  });

  it("renders nothing for an empty list", () => {
    expect(visibleRows(rowOffsets([]), 0, 300, 5)).toEqual([0, 0]);
  });

  it("scrolls as little as needed to show a row, and not at all when it is in view", () => {
    expect(scrollToShow(offsets, 3, 0, 300)).toBeNull();
    expect(scrollToShow(offsets, 20, 0, 300)).toBe(offsets[21] - 300);
    expect(scrollToShow(offsets, 1, 200, 300)).toBe(50);
  });
});
