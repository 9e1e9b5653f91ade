import { describe, expect, it, vi } from "vitest";
import { confirmDiscard, hasDirtyEditors, setEditorDirty } from "./dirty-editors";
import { saveUnlessChanged } from "./save-document";

describe("saveUnlessChanged", () => {
  it.each([
    ["unchanged file: written without a question", "start", null, true, 0],
    ["changed file, overwrite: written", "newer", true, true, 1],
    ["changed file, cancel: not written", "newer", false, false, 1],
    ["unreadable file: the write reports", new Error("gone"), null, true, 0],
  ])("%s", async (_name, onDisk, answer, written, questions) => {
    const write = vi.fn(async () => "Note saved");
    const confirmOverwrite = vi.fn(async () => answer ?? false);
    const read = async () => {
      if (onDisk instanceof Error) throw onDisk;
      return onDisk as string;
    };
    const result = await saveUnlessChanged({ read, write, startContent: "start", confirmOverwrite });
    expect(result).toEqual(written ? { saved: true, result: "Note saved" } : { saved: false });
    expect(write).toHaveBeenCalledTimes(written ? 1 : 0);
    expect(confirmOverwrite).toHaveBeenCalledTimes(questions);
  });
});

describe("dirty editors", () => {
  it("asks only while an editor in question is dirty", async () => {
    const a = {};
    const b = {};
    const ask = vi.fn(async () => false);
    expect(await confirmDiscard(ask)).toBe(true);
    setEditorDirty(a, true);
    expect(hasDirtyEditors()).toBe(true);
    expect(await confirmDiscard(ask, b)).toBe(true);
    expect(await confirmDiscard(ask, a)).toBe(false);
    expect(await confirmDiscard(ask)).toBe(false);
    expect(ask).toHaveBeenCalledTimes(2);
    setEditorDirty(a, false);
    expect(hasDirtyEditors()).toBe(false);
  });
});

describe("saveRepositoryEdit", () => {
  // The file as the shell has it: there, moved to another path of its folder, or removed.
  it.each([
    ["there: written in place", "notes/a.md", null, ["update_note notes/a.md"], "notes/a.md"],
    ["moved: written where it went, never at the old path", null, "notes/2024/a.md", ["update_note notes/2024/a.md"], "notes/2024/a.md"],
    ["removed: written again at its path", null, null, ["restore_note notes/a.md"], "notes/a.md"],
  ])("%s", async (_name, there, movedTo, writes, path) => {
    const { MemoryTransport } = await import("../../bridge/memory-transport");
    const { setTransport } = await import("../../bridge");
    const { saveRepositoryEdit } = await import("./save-note");
    const written: string[] = [];
    const answer = (cmd: string) => (args: Record<string, unknown>) => {
      written.push(`${cmd} ${String(args.filePath)}`);
      return { success: true, path: String(args.filePath), message: "Note saved" };
    };
    setTransport(
      new MemoryTransport("main", {
        read_file: (args) => {
          if (args.filePath === there) return "start";
          throw "No such file or directory (os error 2)";
        },
        find_moved_file: (args) => (args.filePath === "notes/a.md" && args.content === "as read" ? movedTo : null),
        update_note: answer("update_note"),
        restore_note: answer("restore_note"),
      }),
    );
    const editor = {
      saveChecked: <R,>(read: () => Promise<string>, write: () => Promise<R>) =>
        saveUnlessChanged({ read, write, startContent: "start", confirmOverwrite: async () => false }),
    };
    const result = await saveRepositoryEdit(editor, "notes/a.md", "edited", "as read");
    expect(written).toEqual(writes);
    expect(result?.path).toBe(path);
  });
});
