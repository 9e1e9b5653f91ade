import { errorText, invoke, listen, type KeptEdit, type KeptEdits, type UnsavedEditRecord } from "../bridge";
import { askKeptEdits, askQuitWithEdits, fileNameOf, PLAIN_TEXT_BYTES, tellKeptEditsStore } from "../components";
import { showToast } from "../components/toast";
import { listText, t } from "../i18n";
import { useKeptEditsStore, type KeptEditEntry } from "../stores";
import { keptEditsNoticeText } from "./kept-edits-notices";

// How the program ends without losing an unsaved edit. The tray's Quit asks
// the page ("quit-requested"), which asks the user when edits are unsaved:
// save them all, drop them, or keep running. A session end cannot wait for
// the user ("session-ending", a few seconds at most): the edits are kept on
// this machine (the kept edits store) and the next start offers them back,
// each in an editor of its own on the kept edits page, unsaved, to be saved
// or dropped there. Saving them at the session end instead would write,
// commit and push text the user never chose to save, over files a sync may
// have changed, while the session cuts the push off.

const edits = () => useKeptEditsStore.getState();

/** The file names of the documents with unsaved edits, in the order they became dirty. */
function unsavedNames(): string[] {
  return edits()
    .unsavedEdits()
    .map((edit) => fileNameOf(edit.filePath));
}

async function exitProgram(): Promise<void> {
  try {
    await invoke("plugin:process|exit", { code: 0 });
  } catch (error) {
    console.error("Ending the program failed:", error);
  }
}

/** Answers the shell's two ways out for the life of the page; returns the function that stops. */
export function answerQuitRequests(): () => void {
  let asking = false;
  const quit = listen("quit-requested", async () => {
    if (asking) return;
    asking = true;
    try {
      let live = true;
      if (edits().hasDirtyEditors()) {
        const choice = await askQuitWithEdits(unsavedNames());
        // The window stays: it says why, naming what is still unsaved.
        if (choice === "cancel") {
          showToast(t("common.quitCancelled", listText(unsavedNames())), false, { stays: true });
          return;
        }
        if (choice === "saveAll" && !(await edits().saveAllEdits())) {
          showToast(t("common.quitKeptRunning", listText(unsavedNames())), true, { stays: true });
          return;
        }
        live = choice !== "discard";
      }
      await edits().keepEditsNow({ live });
      await exitProgram();
    } finally {
      asking = false;
    }
  });
  const sessionEnd = listen("session-ending", async () => {
    await edits().keepEditsNow();
    await exitProgram();
  });
  const stops = [quit, sessionEnd].map((subscription) => subscription.catch((error) => console.error("listen failed:", error)));
  return () => {
    for (const stop of stops) void stop.then((unlisten) => unlisten?.());
  };
}

/** The store's record of a kept edit, as the page hands it back while the edit is not settled. */
function recordOf(edit: KeptEdit): UnsavedEditRecord {
  const record: UnsavedEditRecord = { filePath: edit.file_path, content: edit.content, startContent: edit.start_content };
  if (edit.set_aside !== null) record.setAside = edit.set_aside;
  return record;
}

/** The files of the set-aside edits among `edits`: their texts are given up (saved elsewhere, or dropped). */
function dropSetAside(edits: readonly KeptEdit[]): void {
  for (const { set_aside: name } of edits) {
    if (name === null) continue;
    invoke("drop_set_aside_edit", { name }).catch((error) => console.error(`Removing the set-aside edit ${name} failed:`, error));
  }
}

/**
 * Reads the edits the last run kept, starts keeping this run's, and offers
 * them back together (those not saved since): opened again, each in an
 * editor of its own on the kept edits page (`showKeptEdits`), dropped, or,
 * when the question is closed, offered again at the next start. What was
 * wrong with the store is said first. A store that cannot be read at all
 * is left as it is: this run keeps nothing over it.
 */
export async function offerKeptEdits(showKeptEdits: () => void): Promise<void> {
  let kept: KeptEdits;
  try {
    // A document past this size is a large one for the window (shown as
    // plain text): an edit that large is never loaded into the page again.
    kept = await invoke("kept_unsaved_edits", { largest: PLAIN_TEXT_BYTES });
  } catch (error) {
    console.error("Reading the kept edits failed:", error);
    showToast(t("common.keptEditsUnreadable", errorText(error)), true);
    return;
  }
  if (kept.notices.length > 0) await tellKeptEditsStore(kept.notices.map(keptEditsNoticeText));
  const offered: KeptEditEntry[] = kept.edits.flatMap((edit, id) => (edit.saved ? [] : [{ id, edit }]));
  // Saved after all: a text set aside for it is its note's.
  dropSetAside(kept.edits.filter((edit) => edit.saved));
  edits().startKeepingEdits(
    offered.map(({ id, edit }) => [id, recordOf(edit)]),
    // What the store said of a later write (a link it replaced at its name).
    (notices) => notices.forEach((notice) => showToast(keptEditsNoticeText(notice), true)),
  );
  if (offered.length === 0) return;
  const choice = await askKeptEdits(offered.map((entry) => fileNameOf(entry.edit.file_path)));
  if (choice === "discard") {
    edits().dropKeptEdits(offered.map((entry) => entry.id));
    dropSetAside(offered.map((entry) => entry.edit));
  } else if (choice === "open") {
    edits().openKeptEdits(offered);
    showKeptEdits();
  }
}
