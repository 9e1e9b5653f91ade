import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport as Shell } from "../bridge/memory-transport";
import { installStorage } from "../test-support/storage";

// The ways out of the program with unsaved edits, and the edits kept for
// the next start, against an in-memory shell: the editors are the window's
// dirty-editor registry as the pages fill it.

type Handler = (args: Record<string, unknown>) => unknown;

async function setup(handlers: Record<string, Handler> = {}) {
  installStorage({});
  vi.stubGlobal("matchMedia", () => ({ matches: false }));
  vi.resetModules();
  const { MemoryTransport } = await import("../bridge/memory-transport");
  const { setTransport } = await import("../bridge");
  const shell: Shell = new MemoryTransport("main", {
    keep_unsaved_edits: () => null,
    "plugin:process|exit": () => null,
    ...handlers,
  });
  setTransport(shell);
  const dirty = await import("../components/document/dirty-editors");
  const kept = await import("../components/document/kept-edits");
  const quit = await import("./unsaved-edits");
  const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  // An editor as a page makes one: its text, its document and its save.
  const editor = (filePath: string, content: string, startContent = "start", save: () => unknown = () => {}) => {
    const id = {};
    dirty.setEditorText(id, { content, startContent });
    dirty.setEditorDocument(id, { filePath, save, bringForward: () => {} });
    dirty.setEditorDirty(id, content !== startContent);
    return id;
  };
  return { shell, dirty, kept, quit, calls, editor };
}

// Lets the page's promises run (the shell answers at once).
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the edits kept for the next start", () => {
  it("writes the whole set once the text rests, never before the earlier run's edits were read", async () => {
    const { kept, calls, editor } = await setup();
    const a = editor("notes/a.md", "a edited");
    await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS * 2);
    expect(calls("keep_unsaved_edits")).toEqual([]);

    kept.startKeepingEdits([{ filePath: "notes/old.md", content: "old edit", startContent: "old" }]);
    await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS);
    expect(calls("keep_unsaved_edits")).toEqual([
      {
        edits: [
          { filePath: "notes/a.md", content: "a edited", startContent: "start" },
          { filePath: "notes/old.md", content: "old edit", startContent: "old" },
        ],
      },
    ]);

    // Keystrokes close together write once, after the last.
    const { setEditorText, setEditorDirty } = await import("../components/document/dirty-editors");
    for (const text of ["a edited 1", "a edited 12", "a edited 123"]) {
      setEditorText(a, { content: text, startContent: "start" });
      await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS / 2);
    }
    await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS);
    expect(calls("keep_unsaved_edits")).toHaveLength(2);
    expect(calls("keep_unsaved_edits")[1].edits).toContainEqual({ filePath: "notes/a.md", content: "a edited 123", startContent: "start" });

    // Saved (clean), the earlier edit dropped: the set is empty.
    setEditorDirty(a, false);
    kept.dropKeptEdit("notes/old.md");
    await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS);
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: [] });
    // The same set is not written again.
    await kept.keepEditsNow();
    expect(calls("keep_unsaved_edits")).toHaveLength(3);
  });

  it("puts an edit chosen to open again back once, and leaves the editors' edits out when they were dropped", async () => {
    const { kept, calls, editor } = await setup();
    editor("notes/live.md", "live edit");
    kept.startKeepingEdits([{ filePath: "notes/old.md", content: "old edit", startContent: "old" }]);
    expect(kept.takeReopenedEdit("notes/old.md")).toBeNull();
    kept.reopenKeptEdit("notes/old.md");
    await kept.keepEditsNow({ live: false });
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: [{ filePath: "notes/old.md", content: "old edit", startContent: "old" }] });
    expect(kept.takeReopenedEdit("notes/old.md")).toEqual({ filePath: "notes/old.md", content: "old edit", startContent: "old" });
    expect(kept.takeReopenedEdit("notes/old.md")).toBeNull();
  });
});

describe("Quit and the session end", () => {
  it("quits at once without unsaved edits; with some asks: Cancel stays, Discard quits without keeping them", async () => {
    let answer: number | null = 2;
    const { shell, quit, kept, calls, editor } = await setup({ "plugin:dialog|choose": () => answer });
    quit.answerQuitRequests();
    kept.startKeepingEdits([]);
    await settle();

    shell.deliver("quit-requested", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls("plugin:dialog|choose")).toEqual([]);
    expect(calls("plugin:process|exit")).toEqual([{ code: 0 }]);

    editor("notes/a.md", "unsaved");
    await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS);
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: [{ filePath: "notes/a.md", content: "unsaved", startContent: "start" }] });
    shell.deliver("quit-requested", null);
    await vi.advanceTimersByTimeAsync(0);
    const asked = calls("plugin:dialog|choose")[0];
    expect(asked.title).toBe("Quit Penlore");
    expect(asked.message).toBe("These documents have unsaved edits:\n• a.md\nSave them all before Penlore quits, or discard them?");
    expect(asked.buttons).toEqual(["Discard", "Save all", "Cancel"]);
    expect(calls("plugin:process|exit")).toHaveLength(1);

    answer = null;
    shell.deliver("quit-requested", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls("plugin:process|exit")).toHaveLength(1);

    answer = 0;
    shell.deliver("quit-requested", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls("plugin:process|exit")).toHaveLength(2);
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: [] });
  });

  it("quits after Save all only when every edit was saved", async () => {
    const { shell, quit, dirty, calls, editor } = await setup({ "plugin:dialog|choose": () => 1 });
    quit.answerQuitRequests();
    await settle();
    const saved: string[] = [];
    const a = editor("notes/a.md", "a", "start", async () => {
      saved.push("a");
      dirty.setEditorDirty(a, false);
    });
    // This one's save fails (an error toast of its page): the program stays.
    editor("notes/b.md", "b", "start", async () => void saved.push("b"));
    shell.deliver("quit-requested", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(saved).toEqual(["a", "b"]);
    expect(calls("plugin:process|exit")).toEqual([]);
    expect(dirty.hasDirtyEditors()).toBe(true);
  });

  it("keeps the edits at a session end, without asking, and exits", async () => {
    const { shell, quit, kept, calls, editor } = await setup();
    quit.answerQuitRequests();
    kept.startKeepingEdits([]);
    await settle();
    editor("notes/a.md", "typed just before the logout");
    shell.deliver("session-ending", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({
      edits: [{ filePath: "notes/a.md", content: "typed just before the logout", startContent: "start" }],
    });
    expect(calls("plugin:process|exit")).toEqual([{ code: 0 }]);
  });
});

describe("the kept edits offered at start", () => {
  it("offers each edit not saved since: opens one again, drops one, asks again next time when closed", async () => {
    const answers = [1, 0, null];
    const kept = [
      { file_path: "notes/open.md", absolute_path: "/h/.penlore/notes/open.md", content: "open me", start_content: "s" },
      { file_path: "/elsewhere/drop.txt", absolute_path: "/elsewhere/drop.txt", content: "drop me", start_content: "s" },
      { file_path: "notes/later.md", absolute_path: "/h/.penlore/notes/later.md", content: "later", start_content: "s" },
      { file_path: "notes/saved.md", absolute_path: "/h/.penlore/notes/saved.md", content: "saved since", start_content: "s" },
    ];
    const files: Record<string, string> = { "notes/open.md": "s", "notes/later.md": "s", "notes/saved.md": "saved since" };
    const { quit, kept: keeping, calls } = await setup({
      kept_unsaved_edits: () => kept,
      read_file: (a) => files[String(a.filePath)] ?? "",
      "plugin:dialog|choose": () => answers.shift() ?? null,
    });
    const opened: string[] = [];
    await quit.offerKeptEdits(async (path) => {
      opened.push(path);
      return true;
    });
    expect(calls("plugin:dialog|choose").map((c) => c.message)).toEqual([
      "When Penlore last ended, open.md had an unsaved edit. It was kept: open it again in its editor, or discard it?",
      "When Penlore last ended, drop.txt had an unsaved edit. It was kept: open it again in its editor, or discard it?",
      "When Penlore last ended, later.md had an unsaved edit. It was kept: open it again in its editor, or discard it?",
    ]);
    expect(opened).toEqual(["/h/.penlore/notes/open.md"]);
    expect(keeping.takeReopenedEdit("notes/open.md")?.content).toBe("open me");
    await keeping.keepEditsNow();
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: [{ filePath: "notes/later.md", content: "later", startContent: "s" }] });
  });
});
