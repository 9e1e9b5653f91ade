import { listen } from "../bridge";
import { t } from "../i18n";
import { askDiscardEdits } from "../components/document/questions";
import { followThemeOnDocument, runtimeInfo, useAppStore, useKeptEditsStore } from "../stores";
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
    void notifyDesktop("Penlore Clipboard", e.payload?.preview || t("clipboard.clipSavedNotice"), { target: { page: "clipboard" } });
  }).catch(() => {});
  // A reload would drop every unsaved edit: it is held back, and the shell
  // hands the question to the page ("window-leave-requested"), which asks it
  // in its language and reloads once the user agrees (the dropped edits are
  // not kept for the next start either).
  const edits = useKeptEditsStore.getState();
  edits.guardUnload(window);
  listen("window-leave-requested", () => {
    void edits.confirmDiscard(askDiscardEdits).then(async (leave) => {
      if (!leave) return;
      await edits.keepEditsNow({ live: false });
      edits.reloadDroppingEdits();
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
