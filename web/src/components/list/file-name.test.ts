import { describe, expect, it } from "vitest";
import { pathFromDataFolder } from "./file-name";

describe("pathFromDataFolder", () => {
  it.each([
    ["/home/u/.penlore/.metadata/unsaved_edits/Plan.md", "/home/u/.penlore", ".metadata/unsaved_edits/Plan.md"],
    ["/home/u/.penlore/notes/a.md", "/home/u/.penlore/", "notes/a.md"],
    ["/home/u/.penlore-old/notes/a.md", "/home/u/.penlore", "/home/u/.penlore-old/notes/a.md"],
    ["/home/u/Documents/a.md", "/home/u/.penlore", "/home/u/Documents/a.md"],
    ["/home/u/.penlore/a.md", "", "/home/u/.penlore/a.md"],
  ])("%s in %j reads %s", (path, dataDir, shown) => {
    expect(pathFromDataFolder(path, dataDir)).toBe(shown);
  });
});
