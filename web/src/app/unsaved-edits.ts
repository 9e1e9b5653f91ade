import { invoke, listen, type KeptEdit } from "../bridge";
import {
  askKeptEdit,
  askQuitWithEdits,
  dropKeptEdit,
  hasDirtyEditors,
  keepEditsNow,
  reopenKeptEdit,
  saveAllEdits,
  startKeepingEdits,
  unsavedEdits,
} from "../components";
import { showToast } from "../components/toast";
import { listText, t } from "../i18n";

// How the program ends without losing an unsaved edit. The tray's Quit asks
// the page ("quit-requested"), which asks the user when edits are unsaved:
// save them all, drop them, or keep running. A session end cannot wait for
// the user ("session-ending", a few seconds at most): the edits are kept on
// this machine (kept-edits.ts) and the next start offers them back, each in
// its own editor, unsaved, to be saved or dropped there. Saving them at the
// session end instead would write, commit and push text the user never
// chose to save, over files a sync may have changed, while the session
// cuts the push off.

/** The file names of the documents with unsaved edits, in the order they became dirty. */
function unsavedNames(): string[] {
  return unsavedEdits().map((edit) => fileNameOf(edit.filePath));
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
      if (hasDirtyEditors()) {
        const choice = await askQuitWithEdits(unsavedNames());
        // The window stays: it says why, naming what is still unsaved.
        if (choice === "cancel") {
          showToast(t("common.quitCancelled", listText(unsavedNames())), false, { stays: true });
          return;
        }
        if (choice === "saveAll" && !(await saveAllEdits())) {
          showToast(t("common.quitKeptRunning", listText(unsavedNames())), true, { stays: true });
          return;
        }
        live = choice !== "discard";
      }
      await keepEditsNow({ live });
      await exitProgram();
    } finally {
      asking = false;
    }
  });
  const sessionEnd = listen("session-ending", async () => {
    await keepEditsNow();
    await exitProgram();
  });
  const stops = [quit, sessionEnd].map((subscription) => subscription.catch((error) => console.error("listen failed:", error)));
  return () => {
    for (const stop of stops) void stop.then((unlisten) => unlisten?.());
  };
}

/** A kept edit of a repository file whose file holds that very text now was saved after all. */
async function savedSince(edit: KeptEdit): Promise<boolean> {
  if (edit.file_path.startsWith("/")) return false;
  try {
    return (await invoke("read_file", { filePath: edit.file_path })) === edit.content;
  } catch {
    return false;
  }
}

function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1) || path;
}

/**
 * Reads the edits the last run kept, starts keeping this run's, and offers
 * each back: opened again in its editor (the page that shows its file, by
 * `openPath`), dropped, or, when the question is closed, offered again at
 * the next start.
 */
export async function offerKeptEdits(openPath: (absolutePath: string) => Promise<boolean>): Promise<void> {
  let kept: KeptEdit[] = [];
  try {
    kept = await invoke("kept_unsaved_edits");
  } catch (error) {
    console.error("Reading the kept edits failed:", error);
  }
  const offered: KeptEdit[] = [];
  for (const edit of kept) if (!(await savedSince(edit))) offered.push(edit);
  startKeepingEdits(offered.map((e) => ({ filePath: e.file_path, content: e.content, startContent: e.start_content })));
  for (const edit of offered) {
    const choice = await askKeptEdit(fileNameOf(edit.file_path));
    if (choice === "discard") {
      dropKeptEdit(edit.file_path);
    } else if (choice === "open") {
      reopenKeptEdit(edit.file_path);
      await openPath(edit.absolute_path);
    }
  }
}
