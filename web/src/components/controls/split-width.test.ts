import { describe, expect, it } from "vitest";
import { DEFAULT_SPLIT_BOUNDS, readSplitBounds, startSplitWidth } from "./split-width";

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
    expect(startSplitWidth(null, { min: 400, max: 500, fallback: 320 })).toBe(320);
  });
});

describe("readSplitBounds", () => {
  const style = (tokens: Record<string, string>) => ({
    getPropertyValue: (name: string) => tokens[name] ?? "",
  });
  it.each([
    ["the tokens' values", { default: " 300px", min: "200px", max: "600px" }, { fallback: 300, min: 200, max: 600 }],
    ["missing tokens", {}, { fallback: 320, min: 260, max: 560 }],
    ["tokens that are no numbers", { default: "auto", min: "x" }, { fallback: 320, min: 260, max: 560 }],
  ])("%s", (_name, tokens, bounds) => {
    const named = Object.fromEntries(
      Object.entries(tokens).map(([k, v]) => [`--plx-size-split-pane-left-${k}`, v]),
    );
    expect(readSplitBounds(style(named))).toEqual(bounds);
  });
});
