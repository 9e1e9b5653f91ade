import { listen } from "../bridge";
import { confirmDiscard, reloadDroppingEdits } from "../components/document/dirty-editors";
import { keepEditsNow } from "../components/document/kept-edits";
import { askDiscardEdits } from "../components/document/questions";
import { followThemeOnDocument, runtimeInfo, useAppStore } from "../stores";
import { applyControlCopyPaste } from "./control-copy-paste";
import { notifyBackgroundSyncFailures, notifyDesktop, registerNotificationActions } from "./notifications";
import { answerQuitRequests } from "./unsaved-edits";
import { confirmUpdateRestarts } from "./update-restart";

// The main window's start-up work that belongs to the page, not to a view:
// once per page load, whatever mounts and re-mounts the views do.

let booted = false;

export function bootApplication(): void {
  if (booted) return;
  booted = true;
  const store = useAppStore;

  registerNotificationActions();
  notifyBackgroundSyncFailures();
  confirmUpdateRestarts();
  void store.getState().init();
  void runtimeInfo().then(() => applyControlCopyPaste(store.getState().settings?.control_copy_paste ?? false));

  listen("tray-clipboard-update", () => void store.getState().refreshClipboardStatus()).catch(() => {});
  listen("clipboard-saved", (e) => {
    void notifyDesktop("Penlore Clipboard", e.payload?.preview || "Clip saved", { target: { page: "clipboard" } });
  }).catch(() => {});
  // A reload held back by unsaved edits: the application's own question, in
  // its language, and the reload once the user agrees (the dropped edits are
  // not kept for the next start either).
  listen("window-leave-requested", () => {
    void confirmDiscard(askDiscardEdits).then(async (leave) => {
      if (!leave) return;
      await keepEditsNow({ live: false });
      reloadDroppingEdits();
    });
  }).catch(() => {});
  // The tray's Quit and a session end: no unsaved edit is dropped unasked.
  answerQuitRequests();

  followThemeOnDocument();
  store.subscribe((state, previous) => {
    const on = state.settings?.control_copy_paste ?? false;
    if (on !== (previous.settings?.control_copy_paste ?? false)) applyControlCopyPaste(on);
  });
}
