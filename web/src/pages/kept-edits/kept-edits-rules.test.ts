import { describe, expect, it } from "vitest";
import { t } from "../../i18n";
import { fileTextOf, saveTarget, situationLine, type KeptEditSituation } from "./kept-edits-rules";

// What a kept edit's file became, the line that says it, and where Save writes.

describe("a kept edit's situation", () => {
  const cases: [KeptEditSituation, string, ReturnType<typeof saveTarget>][] = [
    [{ kind: "opening" }, "Opening the kept edit...", null],
    [
      { kind: "there", path: "notes/manual/Plan.md", changed: false },
      "Unsaved when Penlore last ended. Save writes it to notes/manual/Plan.md.",
      { kind: "file", path: "notes/manual/Plan.md" },
    ],
    [
      { kind: "there", path: "notes/manual/Plan.md", changed: true },
      "notes/manual/Plan.md changed since this edit began. Save asks before it overwrites the new text.",
      { kind: "file", path: "notes/manual/Plan.md" },
    ],
    [
      { kind: "moved", from: "notes/manual/Plan.md", path: "notes/manual/2024/Plan.md" },
      "notes/manual/Plan.md was moved to notes/manual/2024/Plan.md since. Save keeps your edit in the moved note.",
      { kind: "file", path: "notes/manual/2024/Plan.md" },
    ],
    [
      { kind: "removed", path: "notes/manual/Plan.md", beside: true },
      "notes/manual/Plan.md was removed since. Save keeps your edit as a new note beside it.",
      { kind: "newNote", path: "notes/manual/Plan.md" },
    ],
    [
      { kind: "removed", path: "/home/me/todo.txt", beside: false },
      "/home/me/todo.txt is gone. Save keeps your edit as a new note in Docs.",
      { kind: "newNote", path: "/home/me/todo.txt" },
    ],
    [
      { kind: "unreadable", path: "notes/manual/Plan.md", reason: "Not a text file", beside: true },
      "notes/manual/Plan.md cannot be read (Not a text file). Save keeps your edit as a new note beside it.",
      { kind: "newNote", path: "notes/manual/Plan.md" },
    ],
    [
      { kind: "unreadable", path: "notes/linked/Plan.md", reason: "Path must not leave the data directory: notes/linked/Plan.md", beside: false },
      "notes/linked/Plan.md cannot be read (Path must not leave the data directory: notes/linked/Plan.md). Save keeps your edit as a new note in Docs.",
      { kind: "newNote", path: "notes/linked/Plan.md" },
    ],
    [
      { kind: "large", path: "notes/manual/Plan.md", size: 52428800, file: ".metadata/unsaved_edits/Plan.md" },
      "This edit is 50.0 MB: too large for the editor. Its text is kept in .metadata/unsaved_edits/Plan.md: open it in another program, or save it as a new note.",
      null,
    ],
  ];
  it.each(cases)("%o", (situation, line, target) => {
    const [key, ...args] = situationLine(situation);
    expect(t(key, ...args)).toBe(line);
    expect(saveTarget(situation)).toEqual(target);
    // "Save as a new note" writes one for the file wherever it is now.
    expect(saveTarget(situation, true)).toEqual(target && { kind: "newNote", path: target.path });
  });

  it("writes a clip's edit under the clip's front matter, any other edit as it is", () => {
    expect(fileTextOf("clips/2024/a.md", "---\nsource: x\n---\n\nold body\n", "new body")).toBe("---\nsource: x\n---\n\nnew body\n");
    expect(fileTextOf("notes/manual/a.md", "---\ntitle: A\n---\n\nold", "new")).toBe("new");
  });
});
