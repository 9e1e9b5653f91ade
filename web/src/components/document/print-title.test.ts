import { describe, expect, it } from "vitest";
import { printTitle } from "./print-title";

describe("printTitle", () => {
  it.each([
    ["Plan.MD", "notes/a.md", "Plan"],
    [undefined, "notes/manual/My Doc.mdx", "My Doc"],
    ["", "notes/scratch/x.TXT", "x"],
    [null, "notes/x.markdown", "x.markdown"],
    [undefined, undefined, "Penlore"],
    [undefined, "notes/dir/", "Penlore"],
    ["a.md.md", undefined, "a.md"],
  ])("%j with %j prints as %j", (title, path, expected) => {
    expect(printTitle(title, path)).toBe(expected);
  });
});
