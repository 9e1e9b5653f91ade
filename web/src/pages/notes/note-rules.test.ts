import { describe, expect, it } from "vitest";
import table from "../../../../tests/cases/manual-note-file-names.json";
import { appendAttachment, manualNotePath, notesTabOfPath } from "./note-rules";

describe("notes page rules", () => {
  it.each([
    ["empty field", "", "![a](/clips/a.png)", "![a](/clips/a.png)"],
    ["blank field", "  \n ", "![a](/clips/a.png)", "![a](/clips/a.png)"],
    ["text without a final line break", "text", "![a](/a.png)", "text\n\n![a](/a.png)"],
    ["text ending in a line break", "text\n", "![a](/a.png)", "text\n\n![a](/a.png)"],
    ["a second attachment", "![a](/a.png)", "![b](/b.png)", "![a](/a.png)\n\n![b](/b.png)"],
  ])("attachment append: %s", (_name, field, markdown, result) => {
    expect(appendAttachment(field, markdown)).toBe(result);
  });

  it("writes Docs notes where the desktop side does (shared table)", () => {
    expect(table.cases.length).toBeGreaterThan(0);
    for (const c of table.cases) expect(manualNotePath(c.title), c.title).toBe(c.path);
  });

  it.each([
    ["notes/manual/a.md", "manual"],
    ["notes/scratch/2026-06-01-001.md", "scratch"],
    ["notes/manualish.md", "scratch"],
  ])("tab of %s", (path, tab) => {
    expect(notesTabOfPath(path)).toBe(tab);
  });
});
