import { invoke } from "../../bridge";
import { subscribeDirtyEditors, unsavedEdits, type UnsavedEdit } from "./dirty-editors";

// The window's unsaved edits kept on this machine ("keep_unsaved_edits"),
// so that an end the user is not asked about (a session end, a crash) loses
// no typed word: the next start offers them back. What is kept is always
// the whole set: every editor's unsaved edit, and the edits of an earlier
// run that are not settled yet (offered and not answered, or chosen to be
// opened again and not yet back in their editor).

/** How long the text rests before it is written (a keystroke does not write). */
export const KEEP_DELAY_MS = 400;

// Edits of an earlier run, by path: offered and not answered yet, and
// chosen to be opened again.
const offered = new Map<string, UnsavedEdit>();
const reopening = new Map<string, UnsavedEdit>();
let keeping = false;
let timer: ReturnType<typeof setTimeout> | undefined;
// The set the file holds, as written last (null: not written by this page yet).
let written: string | null = null;
let writes: Promise<void> = Promise.resolve();
let unsubscribe: (() => void) | null = null;

function keptSet(live: boolean): UnsavedEdit[] {
  const edits = live ? unsavedEdits() : [];
  const paths = new Set(edits.map((edit) => edit.filePath));
  for (const edit of [...reopening.values(), ...offered.values()]) {
    if (!paths.has(edit.filePath)) edits.push(edit);
    paths.add(edit.filePath);
  }
  return edits;
}

// One write at a time, in order; a set equal to the one written is not written again.
function write(edits: UnsavedEdit[]): Promise<void> {
  const text = JSON.stringify(edits);
  writes = writes.then(async () => {
    if (text === written) return;
    try {
      await invoke("keep_unsaved_edits", { edits });
      written = text;
    } catch (error) {
      console.error("Keeping the unsaved edits failed:", error);
    }
  });
  return writes;
}

function schedule(): void {
  if (!keeping) return;
  clearTimeout(timer);
  timer = setTimeout(() => void write(keptSet(true)), KEEP_DELAY_MS);
}

/**
 * Starts keeping the window's edits, once the edits of the earlier run that
 * are still to be offered (`earlier`) have been read: nothing is written
 * before, so that they are not replaced unread.
 */
export function startKeepingEdits(earlier: UnsavedEdit[]): void {
  if (keeping) return;
  for (const edit of earlier) offered.set(edit.filePath, edit);
  keeping = true;
  unsubscribe = subscribeDirtyEditors(schedule);
  schedule();
}

/**
 * Writes the set now, before the program or the page ends; with `live`
 * false the editors' edits are left out (the user dropped them).
 */
export function keepEditsNow({ live = true }: { live?: boolean } = {}): Promise<void> {
  if (!keeping) return writes;
  clearTimeout(timer);
  return write(keptSet(live));
}

/** An edit of the earlier run: dropped (the user said so). */
export function dropKeptEdit(filePath: string): void {
  offered.delete(filePath);
  reopening.delete(filePath);
  schedule();
}

/** An edit of the earlier run, to be put back into its editor once its document shows. */
export function reopenKeptEdit(filePath: string): void {
  const edit = offered.get(filePath);
  if (!edit) return;
  offered.delete(filePath);
  reopening.set(filePath, edit);
}

/** The edit to put back into the editor of `filePath`, taken once. */
export function takeReopenedEdit(filePath: string): UnsavedEdit | null {
  const edit = reopening.get(filePath) ?? null;
  reopening.delete(filePath);
  return edit;
}

/** Back to the start (tests). */
export function resetKeptEdits(): void {
  clearTimeout(timer);
  unsubscribe?.();
  unsubscribe = null;
  offered.clear();
  reopening.clear();
  keeping = false;
  written = null;
  writes = Promise.resolve();
}
