// Window-wide record of editors holding unsaved text. Whoever is about to
// throw an edit away (opening another document, switching a tab, closing a
// detail, the setup gate, an update restart, a reload) asks here first.

const dirtyEditors = new Set<object>();
const listeners = new Set<() => void>();

/** Marks one editor (any stable object, such as a ref) as holding unsaved text, or not. */
export function setEditorDirty(editor: object, dirty: boolean): void {
  const had = dirtyEditors.has(editor);
  if (dirty === had) return;
  if (dirty) dirtyEditors.add(editor);
  else dirtyEditors.delete(editor);
  for (const listener of listeners) listener();
}

export function isEditorMarkedDirty(editor: object): boolean {
  return dirtyEditors.has(editor);
}

/** True while any editor of the window holds unsaved text. */
export function hasDirtyEditors(): boolean {
  return dirtyEditors.size > 0;
}

/** Called whenever the set of dirty editors changes. */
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
