import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { KeptEdit } from "../bridge";
import type { MemoryTransport as Shell } from "../bridge/memory-transport";
import { keptEditsNotice as notice } from "../test-support/kept-edits";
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
    keep_unsaved_edits: () => [],
    "plugin:process|exit": () => null,
    ...handlers,
  });
  setTransport(shell);
  const { KEEP_DELAY_MS, useKeptEditsStore } = await import("../stores");
  const dirty = useKeptEditsStore.getState();
  const kept = { ...dirty, KEEP_DELAY_MS };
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

// An edit of `filePath` as the start reads it back.
const keptEdit = (filePath: string, content: string, more: Partial<KeptEdit> = {}): KeptEdit => ({
  file_path: filePath,
  absolute_path: filePath.startsWith("/") ? filePath : `/h/.penlore/${filePath}`,
  content,
  start_content: "s",
  set_aside: null,
  set_aside_path: null,
  size: content.length,
  saved: false,
  new_note_beside: !filePath.startsWith("/"),
  ...more,
});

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

    kept.startKeepingEdits([[0, { filePath: "notes/old.md", content: "old edit", startContent: "old" }]]);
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
    const { setEditorText, setEditorDirty } = kept;
    for (const text of ["a edited 1", "a edited 12", "a edited 123"]) {
      setEditorText(a, { content: text, startContent: "start" });
      await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS / 2);
    }
    await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS);
    expect(calls("keep_unsaved_edits")).toHaveLength(2);
    expect(calls("keep_unsaved_edits")[1].edits).toContainEqual({ filePath: "notes/a.md", content: "a edited 123", startContent: "start" });

    // Saved (clean), the earlier edit dropped: the set is empty.
    setEditorDirty(a, false);
    kept.dropKeptEdits([0]);
    await vi.advanceTimersByTimeAsync(kept.KEEP_DELAY_MS);
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: [] });
    // The same set is not written again.
    await kept.keepEditsNow();
    expect(calls("keep_unsaved_edits")).toHaveLength(3);
  });

  it("keeps an opened earlier edit until its editor holds it, both edits of one file, and a set-aside edit until it is settled", async () => {
    const { kept, calls, editor } = await setup();
    const old = { filePath: "notes/old.md", content: "old edit", startContent: "old" };
    const large = { filePath: "notes/big.md", content: "", startContent: "", setAside: "big.md" };
    kept.startKeepingEdits([
      [0, old],
      [1, large],
    ]);
    kept.openKeptEdits([0, 1].map((id) => ({ id, edit: keptEdit("notes/old.md", "") })));
    await kept.keepEditsNow({ live: false });
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: [old, large] });

    // Its editor took it, and another edit of the same file began since: both are kept.
    editor("notes/old.md", "old edit, and more", "old");
    editor("notes/old.md", "a second edit of it", "s");
    kept.releaseKeptEdit(0);
    await kept.keepEditsNow();
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({
      edits: [
        { filePath: "notes/old.md", content: "old edit, and more", startContent: "old" },
        { filePath: "notes/old.md", content: "a second edit of it", startContent: "s" },
        large,
      ],
    });
    kept.releaseKeptEdit(1);
    await kept.keepEditsNow({ live: false });
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: [] });
  });

  it("says what the store said of a link it replaced", async () => {
    const { quit, kept, editor } = await setup({
      kept_unsaved_edits: () => ({ edits: [], notices: [] }),
      keep_unsaved_edits: () => [notice({ kind: "link_replaced", file: ".metadata/unsaved_edits.json", target: "/elsewhere/kept.json" })],
    });
    const shown = vi.spyOn(await import("../components/toast"), "showToast");
    await quit.offerKeptEdits(() => {});
    editor("notes/a.md", "typed");
    await kept.keepEditsNow();
    expect(shown).toHaveBeenCalledWith(
      ".metadata/unsaved_edits.json was a link to /elsewhere/kept.json: Penlore keeps its unsaved edits in a file of its own there from now on, and /elsewhere/kept.json was left as it is.",
      true,
    );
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
  const kept = keptEdit;

  it("offers every edit not saved since in one question, and opens them all on the kept edits page", async () => {
    const edits = [
      kept("notes/open.md", "open me"),
      kept("notes/saved.md", "saved since", { saved: true }),
      kept("/elsewhere/todo.txt", "outside"),
      kept("notes/big.md", "", { start_content: "", set_aside: "big.md", set_aside_path: "/h/.penlore/.metadata/unsaved_edits/big.md", size: 3e6 }),
      kept("notes/done.md", "", { saved: true, set_aside: "done.md", set_aside_path: "/h/.penlore/.metadata/unsaved_edits/done.md", size: 3e6 }),
    ];
    const { quit, kept: keeping, calls } = await setup({
      kept_unsaved_edits: () => ({ edits, notices: [] }),
      drop_set_aside_edit: () => null,
      "plugin:dialog|choose": () => 1,
    });
    const { useKeptEditsStore } = await import("../stores");
    let shown = 0;
    await quit.offerKeptEdits(() => shown++);
    expect(calls("kept_unsaved_edits")).toEqual([{ largest: 2 * 1024 * 1024 }]);
    expect(calls("plugin:dialog|choose")).toEqual([
      {
        title: "Unsaved edits kept",
        message:
          "When Penlore last ended, open.md, todo.txt, and big.md had unsaved edits. They were kept: open them again, each in its own editor, or discard them all?",
        kind: "warning",
        buttons: ["Discard", "Open them again"],
      },
    ]);
    expect(shown).toBe(1);
    expect(calls("drop_set_aside_edit")).toEqual([{ name: "done.md" }]);
    expect(useKeptEditsStore.getState().entries.map((e) => [e.id, e.edit.file_path])).toEqual([
      [0, "notes/open.md"],
      [2, "/elsewhere/todo.txt"],
      [3, "notes/big.md"],
    ]);
    // Until their editors hold them they are kept as they were; the saved one is not.
    await keeping.keepEditsNow();
    expect(calls("keep_unsaved_edits").at(-1)).toEqual({
      edits: [
        { filePath: "notes/open.md", content: "open me", startContent: "s" },
        { filePath: "/elsewhere/todo.txt", content: "outside", startContent: "s" },
        { filePath: "notes/big.md", content: "", startContent: "", setAside: "big.md" },
      ],
    });
  });

  it("asks of one edit by its name; Discard drops it (a set-aside one with its file), a closed question keeps it for the next start", async () => {
    const large = { set_aside: "later.md", set_aside_path: "/h/.penlore/.metadata/unsaved_edits/later.md" };
    for (const [answer, left, dropped] of [
      [0, [], [{ name: "later.md" }]],
      [null, [{ filePath: "notes/later.md", content: "", startContent: "s", setAside: "later.md" }], []],
    ] as const) {
      const { quit, kept: keeping, calls } = await setup({
        kept_unsaved_edits: () => ({ edits: [kept("notes/later.md", "", large)], notices: [] }),
        drop_set_aside_edit: () => null,
        "plugin:dialog|choose": () => answer,
      });
      let shown = 0;
      await quit.offerKeptEdits(() => shown++);
      expect(calls("plugin:dialog|choose").map((c) => [c.message, c.buttons])).toEqual([
        [
          "When Penlore last ended, later.md had an unsaved edit. It was kept: open it again in its editor, or discard it?",
          ["Discard", "Open it again"],
        ],
      ]);
      expect(shown).toBe(0);
      await keeping.keepEditsNow();
      expect(calls("keep_unsaved_edits").at(-1)).toEqual({ edits: left });
      expect(calls("drop_set_aside_edit")).toEqual(dropped);
    }
  });

  it("says what was wrong with the store before anything else, and keeps nothing over a store it could not read", async () => {
    const { quit, calls } = await setup({
      kept_unsaved_edits: () => ({
        edits: [kept("notes/later.md", "later")],
        notices: [
          notice({ kind: "edits_set_aside", aside: ".metadata/unsaved_edits-unreadable.json", detail: "edit 2: missing field `filePath`", kept: 1, set_aside: 1 }),
          notice({ kind: "text_unreadable", file: ".metadata/unsaved_edits/Big.md", edit: "notes/Big.md", detail: "No such file or directory" }),
        ],
      }),
      "plugin:dialog|message": () => null,
      "plugin:dialog|choose": () => null,
    });
    await quit.offerKeptEdits(() => {});
    expect(calls("plugin:dialog|message")).toEqual([
      {
        message:
          "Not every unsaved edit kept when Penlore last ended can be read: 1 kept, 1 set aside (edit 2: missing field `filePath`). What was set aside is kept as it was in .metadata/unsaved_edits-unreadable.json." +
          "\n\nThe unsaved edit of notes/Big.md kept in .metadata/unsaved_edits/Big.md cannot be read: No such file or directory.",
        title: "Kept unsaved edits",
        kind: "warning",
      },
    ]);
    expect(calls("plugin:dialog|choose")).toHaveLength(1);

    const failing = await setup({
      kept_unsaved_edits: () => {
        throw "cannot be read nor moved aside";
      },
    });
    const shown = vi.spyOn(await import("../components/toast"), "showToast");
    await failing.quit.offerKeptEdits(() => {});
    expect(shown).toHaveBeenCalledWith(
      "The unsaved edits kept when Penlore last ended could not be read: cannot be read nor moved aside. This run's edits are not kept over a crash until that is mended.",
      true,
    );
    failing.editor("notes/a.md", "typed");
    await failing.kept.keepEditsNow();
    expect(failing.calls("keep_unsaved_edits")).toEqual([]);
  });
});
