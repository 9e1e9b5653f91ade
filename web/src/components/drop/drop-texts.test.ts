import { describe, expect, it } from "vitest";
import { canOpenInPlace, droppedFileName, fileSizeText, sizeLimitText } from "./drop-texts";

describe("drop overlay texts", () => {
  it.each([
    [500, "500 KB"],
    [1023, "1023 KB"],
    [1024, "1 MB"],
    [1536, "1.5 MB"],
    [2048, "2 MB"],
    [2100, "2.1 MB"],
    [20480, "20 MB"],
  ])("size limit %i KB reads %s", (kb, text) => {
    expect(sizeLimitText(kb)).toBe(text);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024, "1.0 MB"],
    [5 * 1024 * 1024 + 300_000, "5.3 MB"],
  ])("file size %i reads %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it.each([
    [["/home/u/NOTES.MD"], true],
    [["/home/u/a.markdown"], true],
    [["C:\\docs\\rule.mdc"], true],
    [["/tmp/x.mdx"], true],
    [["/tmp/log.TXT"], true],
    [["/tmp/paper.pdf"], false],
    [["/tmp/md"], false],
    [["/tmp/a.md", "/tmp/b.md"], false],
    [[], false],
  ])("open in place for %j: %s", (paths, offered) => {
    expect(canOpenInPlace(paths)).toBe(offered);
  });

  it.each([
    ["/home/u/a.md", "a.md"],
    ["C:\\docs\\b.txt", "b.txt"],
    ["/home/u/dir/", "/home/u/dir/"],
  ])("names %s as %s", (path, name) => {
    expect(droppedFileName(path)).toBe(name);
  });
});
