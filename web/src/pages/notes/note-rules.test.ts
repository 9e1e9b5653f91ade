import { describe, expect, it } from "vitest";
import table from "../../../../tests/cases/manual-note-file-names.json";
import { appendAttachment, manualNotePath, noteRowTitle, notesTabOfPath } from "./note-rules";

describe("notes page rules", () => {
  it.each([
    ["a dated scratch note shows its preview", "2026-06-01-001.md", "first line", "first line"],
    ["a dated note without preview shows its name", "2026-06-01-001.md", "", "2026-06-01-001.md"],
    ["a titled document shows its name", "Weekly-plan.md", "body", "Weekly-plan.md"],
    ["a name with a short date does not count", "2026-6-01.md", "body", "2026-6-01.md"],
    [
      "a conflict copy of a scratch note shows its title",
      "2026-06-01-001 (conflict copy, box, 2026-06-02 10:00)",
      "first line",
      "2026-06-01-001 (conflict copy, box, 2026-06-02 10:00)",
    ],
  ])("row title: %s", (_name, name, preview, title) => {
    const copy = name.includes("(conflict copy");
    const path = copy ? "notes/scratch/2026-06-01-001.conflict-20260602T100000-box.md" : `notes/scratch/${name}`;
    expect(noteRowTitle({ name, preview, path })).toBe(title);
  });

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
