import { describe, expect, it } from "vitest";
import { canOpenInPlace, droppedFileName, fileSizeText, importedDocumentPath, sizeLimitText } from "./drop-texts";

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

  it.each([
    ["a Markdown import", "imports/notes.md", "imports/notes.md"],
    ["a code file, imported as a document", "imports/20261214-main.py.md", "imports/20261214-main.py.md"],
    ["an image, shown by the note beside it", "imports/20261214-diagram.png", "imports/20261214-diagram.png.md"],
    ["a PDF", "imports/20261214-paper.pdf", "imports/20261214-paper.pdf.md"],
    ["a copy whose name ends in upper-case MD", "imports/20261214-README.MD", "imports/20261214-README.MD.md"],
  ])("opens %s at its document", (_name, dest_path, opened) => {
    expect(importedDocumentPath({ dest_path })).toBe(opened);
  });
});
