import { invoke, type UnsavedEditRecord } from "../../bridge";
import { showToast } from "../services";
import { subscribeDirtyEditors, unsavedEdits } from "./dirty-editors";

// The window's unsaved edits kept on this machine ("keep_unsaved_edits"),
// so that an end the user is not asked about (a session end, a crash) loses
// no typed word: the next start offers them back. What is kept is always
// the whole set: every editor's unsaved edit, and the edits of an earlier
// run that are not settled yet: offered and not answered, or opened again
// and not yet in an editor (an edit set aside as too large for the editor
// never is: it is kept as it was until the user saves or drops it). An
// earlier edit is known by its place in the list the start read.

/** How long the text rests before it is written (a keystroke does not write). */
export const KEEP_DELAY_MS = 400;

const offered = new Map<number, UnsavedEditRecord>();
const opened = new Map<number, UnsavedEditRecord>();
let keeping = false;
let timer: ReturnType<typeof setTimeout> | undefined;
// The set the file holds, as written last (null: not written by this page yet).
let written: string | null = null;
let writes: Promise<void> = Promise.resolve();
let unsubscribe: (() => void) | null = null;

// Two edits of one file (one kept from an earlier run, one typed since) are
// two edits: both are kept.
function keptSet(live: boolean): UnsavedEditRecord[] {
  return [...(live ? unsavedEdits() : []), ...opened.values(), ...offered.values()];
}

// One write at a time, in order; a set equal to the one written is not written again.
function write(edits: UnsavedEditRecord[]): Promise<void> {
  const text = JSON.stringify(edits);
  writes = writes.then(async () => {
    if (text === written) return;
    try {
      const notices = await invoke("keep_unsaved_edits", { edits });
      written = text;
      for (const notice of notices) showToast(notice, true);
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
 * are still to be offered (`earlier`, by their place in the list read) have
 * been read: nothing is written before, so that they are not replaced unread.
 */
export function startKeepingEdits(earlier: Iterable<[number, UnsavedEditRecord]>): void {
  if (keeping) return;
  for (const [id, edit] of earlier) offered.set(id, edit);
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

/** Edits of the earlier run: dropped (the user said so). */
export function dropKeptEdits(ids: Iterable<number>): void {
  for (const id of ids) {
    offered.delete(id);
    opened.delete(id);
  }
  schedule();
}

/** Edits of the earlier run, opened again: kept as they are until `releaseKeptEdit`. */
export function openKeptEdits(ids: Iterable<number>): void {
  for (const id of ids) {
    const edit = offered.get(id);
    if (!edit) continue;
    offered.delete(id);
    opened.set(id, edit);
  }
}

/**
 * An opened edit of the earlier run is no longer kept as it was: its
 * editor holds it now (and keeps it as any edit), or the user saved or
 * dropped it.
 */
export function releaseKeptEdit(id: number): void {
  if (opened.delete(id)) schedule();
}

/** Back to the start (tests). */
export function resetKeptEdits(): void {
  clearTimeout(timer);
  unsubscribe?.();
  unsubscribe = null;
  offered.clear();
  opened.clear();
  keeping = false;
  written = null;
  writes = Promise.resolve();
}
