import { create } from "zustand";
import { errorText, invoke, type KeptEdit, type KeptEditsNotice, type UnsavedEditRecord } from "../bridge";

// The window's unsaved edits, and their keeping on this machine so that an
// end the user is not asked about (a session end, a crash) loses no typed
// word. One store holds all of it:
// - the editors that hold unsaved text, each known by a stable object of its
//   page's (a ref), with its text and the document it edits: whoever is
//   about to drop an edit asks here first (`confirmDiscard`), Quit saves
//   them through their pages (`saveAllEdits`), and a reload is held back
//   while there are some (`guardUnload`);
// - the keeping ("keep_unsaved_edits"): always the whole set, every
//   editor's unsaved edit and the edits of an earlier run not settled yet
//   (offered and not answered, or opened again and not yet in an editor; an
//   edit set aside as too large for the editor never is: it is kept as it
//   was until the user saves or drops it), written once the text rests. A
//   write that fails is tried again until one works, and the window says
//   meanwhile which edits are not kept (`unkept`);
// - the edits of the last run opened again, each shown on the kept edits
//   page in an editor of its own until it is saved or discarded there
//   (`entries`). An earlier edit is known by its place in the list the
//   start read.

/** What the page says of the document an editor edits. */
export interface EditorDocument {
  filePath: string;
  /** The page's save (button and Ctrl+S); resolves once it ended, saved or not. */
  save: () => unknown;
  /** Shows the editor's page in the window, for a question about its document. */
  bringForward: () => void;
}

/** An editor's text and the text its edit started from. */
export interface EditorText {
  content: string;
  startContent: string;
}

export interface KeptEditEntry {
  id: number;
  edit: KeptEdit;
}

/** The set of edits could not be kept on disk: the files they edit, and why. */
export interface UnkeptEdits {
  filePaths: string[];
  reason: string;
}

/** Asks the user whether edits may be dropped. */
export type AskDiscard = () => Promise<boolean>;

/** How long the text rests before it is written (a keystroke does not write). */
export const KEEP_DELAY_MS = 400;
/** How soon a write that failed is tried again. */
export const KEEP_RETRY_MS = 3000;

export interface KeptEditsState {
  /** The edits of the last run opened again, in the order shown. */
  entries: KeptEditEntry[];
  /** The last write of the set failed: what it held, and why; null while the edits are kept. */
  unkept: UnkeptEdits | null;

  /** Marks one editor as holding unsaved text, or not. */
  setEditorDirty: (editor: object, dirty: boolean) => void;
  /** The editor's text while it edits; null when it does not. */
  setEditorText: (editor: object, text: EditorText | null) => void;
  /** The document the editor edits and the page's save of it, or null while none is shown. */
  setEditorDocument: (editor: object, document: EditorDocument | null) => void;
  /** The editor is gone (its page was replaced): it holds nothing any more. */
  forgetEditor: (editor: object) => void;
  editorDocument: (editor: object) => EditorDocument | null;
  isEditorMarkedDirty: (editor: object) => boolean;
  /** True while any editor of the window holds unsaved text. */
  hasDirtyEditors: () => boolean;
  /** The unsaved edits whose document is known, in the order the editors became dirty. */
  unsavedEdits: () => UnsavedEditRecord[];
  /**
   * Saves every unsaved edit through its page, one after the other (a save
   * may ask whether to overwrite a file changed meanwhile). Resolves true
   * when no unsaved edit is left.
   */
  saveAllEdits: () => Promise<boolean>;
  /**
   * Resolves true when the edits in question may be dropped: none is dirty,
   * or `ask` said yes. `editor` limits the question to one editor; without
   * it every editor of the window counts.
   */
  confirmDiscard: (ask: AskDiscard, editor?: object) => Promise<boolean>;
  /**
   * Holds back a reload of `target` while edits are unsaved (the shell then
   * hands the question to the page, which asks it as every other); returns
   * the function that stops.
   */
  guardUnload: (target: Window) => () => void;
  /** Reloads the window, unsaved edits or not: only after `confirmDiscard` said yes. */
  reloadDroppingEdits: () => void;

  /**
   * Starts keeping the window's edits, once the edits of the earlier run that
   * are still to be offered (`earlier`, by their place in the list read) have
   * been read: nothing is written before, so that they are not replaced
   * unread. `tell` says what the store said of a write (a link it replaced).
   */
  startKeepingEdits: (earlier: Iterable<[number, UnsavedEditRecord]>, tell?: (notices: KeptEditsNotice[]) => void) => void;
  /** Writes the set now, before the program or the page ends; with `live` false the editors' edits are left out (the user dropped them). */
  keepEditsNow: (options?: { live?: boolean }) => Promise<void>;
  /** Edits of the earlier run: dropped (the user said so). */
  dropKeptEdits: (ids: Iterable<number>) => void;
  /** Edits of the earlier run, opened again and shown on the kept edits page: kept as they are until `releaseKeptEdit`. */
  openKeptEdits: (entries: readonly KeptEditEntry[]) => void;
  /**
   * An opened edit of the earlier run is no longer kept as it was: its
   * editor holds it now (and keeps it as any edit), or the user saved or
   * dropped it.
   */
  releaseKeptEdit: (id: number) => void;
  /** The entry was saved or discarded: it leaves the page. */
  settle: (id: number) => void;
}

type Keep = (edits: UnsavedEditRecord[]) => Promise<KeptEditsNotice[]>;

/** A store of its own (the window has one, `useKeptEditsStore`), writing through `keep`. */
export function createKeptEditsStore(keep: Keep = (edits) => invoke("keep_unsaved_edits", { edits })) {
  const texts = new Map<object, EditorText>();
  const documents = new Map<object, EditorDocument>();
  const dirty = new Set<object>();
  const offered = new Map<number, UnsavedEditRecord>();
  const opened = new Map<number, UnsavedEditRecord>();
  const keeping: { on: boolean; tell: (notices: KeptEditsNotice[]) => void } = { on: false, tell: () => {} };
  // The set the file holds, as written last (null: not written by this page
  // yet), and each of its edits.
  let written: string | null = null;
  let writtenEdits = new Set<string>();
  let writes: Promise<void> = Promise.resolve();
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The user agreed to drop the edits: the unload guard stands aside.
  let leaving = false;

  return create<KeptEditsState>()((set, get) => {
    const unsavedEdits = (): UnsavedEditRecord[] =>
      [...dirty].flatMap((editor) => {
        const document = documents.get(editor);
        const text = texts.get(editor);
        return document && text ? [{ filePath: document.filePath, content: text.content, startContent: text.startContent }] : [];
      });
    // Two edits of one file (one kept from an earlier run, one typed since)
    // are two edits: both are kept.
    const keptSet = (live: boolean) => [...(live ? unsavedEdits() : []), ...opened.values(), ...offered.values()];
    // One write at a time, in order; a set equal to the one written is not
    // written again. A write that fails is tried again, and the edits it
    // held that the file does not are said to be not kept.
    const write = (edits: UnsavedEditRecord[]): Promise<void> => {
      const records = edits.map((edit) => JSON.stringify(edit));
      const text = `[${records.join(",")}]`;
      writes = writes.then(async () => {
        if (text === written) return;
        try {
          const notices = await keep(edits);
          written = text;
          writtenEdits = new Set(records);
          if (get().unkept !== null) set({ unkept: null });
          if (notices.length > 0) keeping.tell(notices);
        } catch (error) {
          console.error("Keeping the unsaved edits failed:", error);
          const filePaths = [...new Set(edits.filter((_, i) => !writtenEdits.has(records[i])).map((edit) => edit.filePath))];
          set({ unkept: filePaths.length > 0 ? { filePaths, reason: errorText(error) } : null });
          schedule(KEEP_RETRY_MS);
        }
      });
      return writes;
    };
    const schedule = (delay = KEEP_DELAY_MS) => {
      if (!keeping.on) return;
      clearTimeout(timer);
      timer = setTimeout(() => void write(keptSet(true)), delay);
    };

    return {
      entries: [],
      unkept: null,

      setEditorDirty: (editor, isDirty) => {
        if (isDirty === dirty.has(editor)) return;
        if (isDirty) dirty.add(editor);
        else dirty.delete(editor);
        schedule();
      },
      setEditorText: (editor, text) => {
        const current = texts.get(editor);
        if (text === null ? current === undefined : current?.content === text.content && current.startContent === text.startContent) return;
        if (text === null) texts.delete(editor);
        else texts.set(editor, text);
        if (dirty.has(editor)) schedule();
      },
      setEditorDocument: (editor, document) => {
        const moved = documents.get(editor)?.filePath !== document?.filePath;
        if (document === null) documents.delete(editor);
        else documents.set(editor, document);
        if (moved && dirty.has(editor)) schedule();
      },
      forgetEditor: (editor) => {
        texts.delete(editor);
        documents.delete(editor);
        get().setEditorDirty(editor, false);
      },
      editorDocument: (editor) => documents.get(editor) ?? null,
      isEditorMarkedDirty: (editor) => dirty.has(editor),
      hasDirtyEditors: () => dirty.size > 0,
      unsavedEdits,
      saveAllEdits: async () => {
        for (const editor of [...dirty]) {
          const save = documents.get(editor)?.save;
          if (!save || !dirty.has(editor)) continue;
          try {
            await save();
          } catch (error) {
            console.error("Saving an edit failed:", error);
          }
        }
        return dirty.size === 0;
      },
      confirmDiscard: async (ask, editor) => {
        const held = editor ? dirty.has(editor) : dirty.size > 0;
        return held ? ask() : true;
      },
      guardUnload: (target) => {
        const hold = (event: BeforeUnloadEvent) => {
          if (dirty.size === 0 || leaving) return;
          event.preventDefault();
          // WebKit holds the page back only for a return value.
          event.returnValue = "unsaved edits";
        };
        target.addEventListener("beforeunload", hold);
        return () => target.removeEventListener("beforeunload", hold);
      },
      reloadDroppingEdits: () => {
        leaving = true;
        window.location.reload();
      },

      startKeepingEdits: (earlier, tell = () => {}) => {
        if (keeping.on) return;
        for (const [id, edit] of earlier) offered.set(id, edit);
        keeping.on = true;
        keeping.tell = tell;
        schedule();
      },
      keepEditsNow: ({ live = true } = {}) => {
        if (!keeping.on) return writes;
        clearTimeout(timer);
        return write(keptSet(live));
      },
      dropKeptEdits: (ids) => {
        for (const id of ids) {
          offered.delete(id);
          opened.delete(id);
        }
        schedule();
      },
      openKeptEdits: (entries) => {
        for (const { id } of entries) {
          const edit = offered.get(id);
          if (!edit) continue;
          offered.delete(id);
          opened.set(id, edit);
        }
        const shown = new Set(get().entries.map((e) => e.id));
        set({ entries: [...get().entries, ...entries.filter((e) => !shown.has(e.id))] });
      },
      releaseKeptEdit: (id) => {
        if (opened.delete(id)) schedule();
      },
      settle: (id) => set({ entries: get().entries.filter((e) => e.id !== id) }),
    };
  });
}

export const useKeptEditsStore = createKeptEditsStore();
