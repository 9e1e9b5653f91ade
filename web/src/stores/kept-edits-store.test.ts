import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UnsavedEditRecord } from "../bridge";
import { createKeptEditsStore, KEEP_DELAY_MS, KEEP_RETRY_MS } from "./kept-edits-store";

// The window's record of unsaved edits and their keeping on disk, with the
// desktop side's write stood in for.

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
afterEach(() => vi.useRealTimers());

describe("the editors with unsaved edits", () => {
  it("asks only while an editor in question is dirty", async () => {
    const { confirmDiscard, hasDirtyEditors, setEditorDirty } = createKeptEditsStore().getState();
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

describe("the keeping of the edits", () => {
  // A store whose writes fail with `failure` while it is set.
  function failingStore() {
    const written: UnsavedEditRecord[][] = [];
    const state = { failure: null as string | null };
    const store = createKeptEditsStore(async (edits) => {
      if (state.failure !== null) throw state.failure;
      written.push(edits);
      return [];
    });
    const s = store.getState();
    const edit = (editor: object, filePath: string, content: string) => {
      s.setEditorDocument(editor, { filePath, save: () => {}, bringForward: () => {} });
      s.setEditorText(editor, { content, startContent: "start" });
      s.setEditorDirty(editor, true);
    };
    return { store, state, written, edit };
  }

  it("says which edits are not kept while the writes fail, tries again, and says nothing once one works", async () => {
    const { store, state, written, edit } = failingStore();
    const a = {};
    const b = {};
    store.getState().startKeepingEdits([]);
    edit(a, "notes/a.md", "a typed");
    await vi.advanceTimersByTimeAsync(KEEP_DELAY_MS);
    expect(written).toHaveLength(1);
    expect(store.getState().unkept).toBeNull();

    // The disk fills up: a new edit and a's later words are not kept; a's
    // text as written last is.
    state.failure = "No space left on device";
    edit(b, "notes/b.md", "b typed");
    await vi.advanceTimersByTimeAsync(KEEP_DELAY_MS);
    expect(store.getState().unkept).toEqual({ filePaths: ["notes/b.md"], reason: "No space left on device" });
    edit(a, "notes/a.md", "a typed more");
    await vi.advanceTimersByTimeAsync(KEEP_DELAY_MS);
    expect(store.getState().unkept).toEqual({ filePaths: ["notes/a.md", "notes/b.md"], reason: "No space left on device" });

    // Tried again without a keystroke, until there is room.
    await vi.advanceTimersByTimeAsync(KEEP_RETRY_MS);
    expect(written).toHaveLength(1);
    state.failure = null;
    await vi.advanceTimersByTimeAsync(KEEP_RETRY_MS);
    expect(store.getState().unkept).toBeNull();
    expect(written.at(-1)).toEqual([
      { filePath: "notes/a.md", content: "a typed more", startContent: "start" },
      { filePath: "notes/b.md", content: "b typed", startContent: "start" },
    ]);
    // Kept: nothing more is written until something changes.
    await vi.advanceTimersByTimeAsync(KEEP_RETRY_MS * 2);
    expect(written).toHaveLength(2);
  });

  it("names no edit when only removing the kept set fails, and tries again", async () => {
    const { store, state, written, edit } = failingStore();
    const a = {};
    store.getState().startKeepingEdits([]);
    edit(a, "notes/a.md", "a typed");
    await vi.advanceTimersByTimeAsync(KEEP_DELAY_MS);
    state.failure = "Permission denied";
    store.getState().setEditorDirty(a, false);
    await vi.advanceTimersByTimeAsync(KEEP_DELAY_MS);
    expect(store.getState().unkept).toBeNull();
    state.failure = null;
    await vi.advanceTimersByTimeAsync(KEEP_RETRY_MS);
    expect(written.at(-1)).toEqual([]);
  });
});
