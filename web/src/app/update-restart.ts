import { askDiscardEdits } from "../components/document/questions";
import { useAppStore } from "../stores/app-store";
import { useKeptEditsStore } from "../stores/kept-edits-store";

/**
 * Answers the update flow's restart: at once when no editor holds unsaved
 * text, else after asking the user whether to drop it. Started once per page
 * load; returns the function that stops it.
 */
export function confirmUpdateRestarts(store = useAppStore): () => void {
  return store.subscribe((state, previous) => {
    if (state.restartPending && !previous.restartPending) {
      void useKeptEditsStore.getState().confirmDiscard(askDiscardEdits).then(async (restart) => {
        // Dropped by the user's word: not offered back after the restart.
        if (restart) await useKeptEditsStore.getState().keepEditsNow({ live: false });
        state.answerRestart(restart);
      });
    }
  });
}
