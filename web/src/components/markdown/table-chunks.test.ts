import { describe, expect, it } from "vitest";
import { sameTableLayout, tableChunkStarts, type TableLayout } from "./table-chunks";

describe("tableChunkStarts", () => {
  it.each([
    ["no parts, no chunk", [], 25, []],
    ["parts lighter than a chunk together", [10, 10, 10], 25, [0]],
    ["a new chunk once one reaches the limit", [10, 10, 10, 10, 10, 10, 10], 25, [0, 3, 6]],
    ["exactly the limit closes a chunk", [25, 1, 24, 1], 25, [0, 1, 3]],
    ["a part heavier than a chunk stands alone", [5, 40, 5, 5], 25, [0, 2]],
  ])("%s", (_name, weights, limit, starts) => {
    expect(tableChunkStarts(weights, limit)).toEqual(starts);
  });

  it("keeps the chunks drawn when parts are added at the end", () => {
    const weights = Array.from({ length: 200 }, (_, i) => 1 + ((i * 37) % 23));
    const all = tableChunkStarts(weights, 40);
    for (let n = 1; n <= weights.length; n++) {
      const some = tableChunkStarts(weights.slice(0, n), 40);
      expect(all.slice(0, some.length)).toEqual(some);
    }
  });
});

describe("sameTableLayout", () => {
  const layout: TableLayout = { width: 600, columns: [200, 400] };
  it.each([
    ["sub-pixel noise", { width: 600.3, columns: [200.2, 399.8] }, true],
    ["a wider table", { ...layout, width: 640 }, false],
    ["a column moved", { ...layout, columns: [210, 390] }, false],
    ["another column count", { ...layout, columns: [200, 200, 200] }, false],
    ["none measured", null, false],
  ])("%s", (_name, other, same) => {
    expect(sameTableLayout(layout, other)).toBe(same);
  });
});
