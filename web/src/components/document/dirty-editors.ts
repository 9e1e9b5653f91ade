// Window-wide record of editors holding unsaved text. Whoever is about to
// throw an edit away (opening another document, switching a tab, closing a
// detail, the setup gate, an update restart, a reload, Quit) asks here
// first. Each editor also names its document and the page's save of it
// while that document is shown, so that Quit can save every edit and the
// edits can be kept for the next start (kept-edits.ts).

/** One unsaved edit as it is kept for the next start. */
export interface UnsavedEdit {
  /** Repository-relative, or absolute for a file outside the repository. */
  filePath: string;
  content: string;
  /** The text the edit started from. */
  startContent: string;
}

/** What the page says of the document an editor edits. */
export interface EditorDocument {
  filePath: string;
  /** The page's save (button and Ctrl+S); resolves once it ended, saved or not. */
  save: () => unknown;
  /** Shows the editor's page in the window, for a question about its document. */
  bringForward: () => void;
}

interface EditorEntry {
  document?: EditorDocument;
  text?: { content: string; startContent: string };
}

const editors = new Map<object, EditorEntry>();
const dirtyEditors = new Set<object>();
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of listeners) listener();
}

function entry(editor: object): EditorEntry {
  let found = editors.get(editor);
  if (!found) {
    found = {};
    editors.set(editor, found);
  }
  return found;
}

/** Marks one editor (any stable object, such as a ref) as holding unsaved text, or not. */
export function setEditorDirty(editor: object, dirty: boolean): void {
  const had = dirtyEditors.has(editor);
  if (dirty === had) return;
  if (dirty) dirtyEditors.add(editor);
  else dirtyEditors.delete(editor);
  changed();
}

/** The editor's text and the text its edit started from, while it edits. */
export function setEditorText(editor: object, text: { content: string; startContent: string } | null): void {
  const current = entry(editor);
  if (text === null ? current.text === undefined : current.text?.content === text.content && current.text.startContent === text.startContent) return;
  current.text = text ?? undefined;
  if (dirtyEditors.has(editor)) changed();
}

/** The document the editor edits and the page's save of it, or null while none is shown. */
export function setEditorDocument(editor: object, document: EditorDocument | null): void {
  const current = entry(editor);
  const moved = current.document?.filePath !== document?.filePath;
  current.document = document ?? undefined;
  if (moved && dirtyEditors.has(editor)) changed();
}

/** The editor is gone (its page was replaced): it holds nothing any more. */
export function forgetEditor(editor: object): void {
  editors.delete(editor);
  setEditorDirty(editor, false);
}

/** The document the editor edits, while its page shows one. */
export function editorDocument(editor: object): EditorDocument | null {
  return editors.get(editor)?.document ?? null;
}

export function isEditorMarkedDirty(editor: object): boolean {
  return dirtyEditors.has(editor);
}

/** True while any editor of the window holds unsaved text. */
export function hasDirtyEditors(): boolean {
  return dirtyEditors.size > 0;
}

/** The unsaved edits whose document is known, in the order the editors became dirty. */
export function unsavedEdits(): UnsavedEdit[] {
  const edits: UnsavedEdit[] = [];
  for (const editor of dirtyEditors) {
    const { document, text } = editors.get(editor) ?? {};
    if (document && text) edits.push({ filePath: document.filePath, content: text.content, startContent: text.startContent });
  }
  return edits;
}

/**
 * Saves every unsaved edit through its page, one after the other (a save
 * may ask whether to overwrite a file changed meanwhile). Resolves true
 * when no unsaved edit is left.
 */
export async function saveAllEdits(): Promise<boolean> {
  for (const editor of [...dirtyEditors]) {
    const save = editors.get(editor)?.document?.save;
    if (!save || !dirtyEditors.has(editor)) continue;
    try {
      await save();
    } catch (error) {
      console.error("Saving an edit failed:", error);
    }
  }
  return dirtyEditors.size === 0;
}

/** Called whenever the set of dirty editors, or the text or document of one, changes. */
export function subscribeDirtyEditors(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export type AskDiscard = () => Promise<boolean>;

/**
 * Resolves true when the edits in question may be dropped: none is dirty, or
 * the user agreed. `editor` limits the question to one editor; without it
 * every editor of the window counts.
 */
export async function confirmDiscard(ask: AskDiscard, editor?: object): Promise<boolean> {
  const dirty = editor ? dirtyEditors.has(editor) : dirtyEditors.size > 0;
  if (!dirty) return true;
  return ask();
}

// The user agreed to drop the edits: the unload guard stands aside.
let leaving = false;

/** Reloads the window, unsaved edits or not: only after `confirmDiscard` said yes. */
export function reloadDroppingEdits(): void {
  leaving = true;
  window.location.reload();
}

// A reload of the window would drop every edit: it is held back, and the
// shell hands the question to the page ("window-leave-requested"), which
// asks it as it asks every other.
if (typeof window !== "undefined") {
  window.addEventListener("beforeunload", (event) => {
    if (dirtyEditors.size === 0 || leaving) return;
    event.preventDefault();
    // WebKit holds the page back only for a return value.
    event.returnValue = "unsaved edits";
  });
}
