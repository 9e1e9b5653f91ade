import { create } from "zustand";
import type { KeptEdit } from "../bridge";

// The edits of the last run that the user opened again, each shown on the
// kept edits page in an editor of its own until it is saved or discarded
// there. An edit is known by its place in the list the start read.

export interface KeptEditEntry {
  id: number;
  edit: KeptEdit;
}

export interface KeptEditsState {
  entries: KeptEditEntry[];
  /** The entries opened again, after those already shown. */
  show: (entries: readonly KeptEditEntry[]) => void;
  /** The entry was saved or discarded: it leaves the page. */
  settle: (id: number) => void;
}

export const useKeptEditsStore = create<KeptEditsState>()((set, get) => ({
  entries: [],
  show: (entries) => {
    const shown = new Set(get().entries.map((e) => e.id));
    set({ entries: [...get().entries, ...entries.filter((e) => !shown.has(e.id))] });
  },
  settle: (id) => set({ entries: get().entries.filter((e) => e.id !== id) }),
}));
