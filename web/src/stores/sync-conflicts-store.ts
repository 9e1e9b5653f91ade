import { create } from "zustand";
import { invoke, listen, type SyncConflictEntry, type UnlistenFn } from "../bridge";

// What the syncs of this run kept beside the remote's changes (conflict
// copies, notes kept after an edit on one machine and a deletion on the
// other). The desktop side holds the list until it is dismissed, so a window
// opened after the sync shows it too.

export interface SyncConflictsState {
  entries: SyncConflictEntry[];
  /** Closes the notice: the desktop side forgets the list. */
  dismiss: () => Promise<void>;
}

export const useSyncConflictsStore = create<SyncConflictsState>()((set) => ({
  entries: [],
  dismiss: async () => {
    set({ entries: [] });
    try {
      await invoke("dismiss_sync_conflicts");
    } catch (error) {
      console.error("Dismissing the sync conflicts failed:", error);
    }
  },
}));

/** Asks for the list once and follows `sync-conflicts`; returns the function that stops it. */
export function listenToSyncConflicts(): () => void {
  // An event is newer than an answer to a request sent before it.
  let events = 0;
  const unlisten: Promise<UnlistenFn> = listen("sync-conflicts", (event) => {
    events += 1;
    useSyncConflictsStore.setState({ entries: Array.isArray(event.payload) ? event.payload : [] });
  });
  void unlisten.then(async () => {
    // Events sent before the listener's id came back are older than this answer.
    const before = events;
    try {
      const entries = await invoke("get_sync_conflicts");
      if (events === before) useSyncConflictsStore.setState({ entries });
    } catch (error) {
      console.error("Reading the sync conflicts failed:", error);
    }
  });
  return () => {
    unlisten.then((stop) => stop(), () => {});
  };
}
