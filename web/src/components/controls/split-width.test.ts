import { describe, expect, it } from "vitest";
import { DEFAULT_SPLIT_BOUNDS, readSplitBounds, splitMaxIn, startSplitWidth } from "./split-width";

describe("startSplitWidth", () => {
  it.each([
    [null, 320],
    ["9999", 560],
    ["100", 260],
    ["400", 400],
    ["400.9", 400],
    ["333px", 333],
    ["-50", 260],
    ["abc", 320],
    ["", 320],
  ])("stored %j starts at %d", (stored, width) => {
    expect(startSplitWidth(stored, DEFAULT_SPLIT_BOUNDS)).toBe(width);
  });

  it("does not clamp the default", () => {
    expect(startSplitWidth(null, { ...DEFAULT_SPLIT_BOUNDS, min: 400, max: 500 })).toBe(320);
  });
});

describe("readSplitBounds", () => {
  const style = (tokens: Record<string, string>) => ({
    getPropertyValue: (name: string) => tokens[name] ?? "",
  });
  it.each([
    [
      "the tokens' values",
      { "pane-left-default": " 300px", "pane-left-min": "200px", "pane-left-max": "600px", "pane-right-min": "380px", "handle-width": "6px" },
      { fallback: 300, min: 200, max: 600, detailMin: 380, handle: 6 },
    ],
    ["missing tokens", {}, { fallback: 320, min: 260, max: 560, detailMin: 400, handle: 4 }],
    ["tokens that are no numbers", { "pane-left-default": "auto", "pane-left-min": "x" }, { fallback: 320, min: 260, max: 560, detailMin: 400, handle: 4 }],
  ])("%s", (_name, tokens, bounds) => {
    const named = Object.fromEntries(Object.entries(tokens).map(([k, v]) => [`--plx-size-split-${k}`, v]));
    expect(readSplitBounds(style(named))).toEqual(bounds);
  });
});

describe("splitMaxIn", () => {
  it.each([
    ["a wide window: the token", 1696, 560],
    ["960 px with the sidebar", 732, 328],
    ["960 px, sidebar collapsed", 938, 534],
    ["narrower than both sides' least widths", 500, 260],
  ])("%s", (_name, paneWidth, max) => {
    expect(splitMaxIn(DEFAULT_SPLIT_BOUNDS, paneWidth)).toBe(max);
  });
});
