import { invoke } from "../../bridge";
import { listText, t } from "../../i18n";
import { showToast, toastError } from "../services";

// The two questions that protect an edit, asked with the shell's dialog. A
// dialog that fails to open counts as "no": the edit is kept.

async function askShell(message: string, title: string, yesButtonLabel?: string, noButtonLabel = t("common.cancel")): Promise<boolean> {
  try {
    return await invoke("plugin:dialog|ask", {
      message,
      title,
      kind: "warning",
      ...(yesButtonLabel ? { yesButtonLabel, noButtonLabel } : {}),
    });
  } catch (error) {
    console.error("The question dialog failed:", error);
    return false;
  }
}

/** "Discard unsaved changes?" — true drops the edit. */
export function askDiscardEdits(): Promise<boolean> {
  return askShell(t("common.discardChangesConfirm"), t("common.discardChangesTitle"), t("common.discard"));
}

/** The file `name` changed on disk since the edit started — true overwrites it. */
export function askOverwriteChangedFile(name: string): Promise<boolean> {
  return askShell(t("common.fileChangedConfirm", name), t("common.fileChangedTitle"), t("common.overwrite"));
}

/** The open file `name` changed on disk during an unsaved edit — true reloads it and drops the edit. */
export function askReloadChangedFile(name: string): Promise<boolean> {
  return askShell(t("common.fileChangedOnDiskConfirm", name), t("common.fileChangedTitle"), t("common.reload"), t("common.keepMyEdits"));
}

// A question with more than two answers: the index of the button pressed,
// or null when the dialog was closed without one (or failed to open).
// Return answers the last button, which callers make the harmless one.
async function chooseShell<A extends string>(message: string, title: string, buttons: readonly [A, string][]): Promise<A | null> {
  try {
    const index = await invoke("plugin:dialog|choose", {
      message,
      title,
      kind: "warning",
      buttons: buttons.map(([, label]) => label),
    });
    return index === null ? null : (buttons[index]?.[0] ?? null);
  } catch (error) {
    console.error("The question dialog failed:", error);
    return null;
  }
}

export type RemovedEditChoice = "discard" | "keepAsNew" | "keepAsNote";

/**
 * The open file was removed during an unsaved edit: keep the edit as the
 * note again (Return), as a new note beside it, or drop it; null leaves
 * the edit open as it is.
 */
export function askKeepRemovedEdit(name: string): Promise<RemovedEditChoice | null> {
  return chooseShell(t("common.fileRemovedWhileEditing", name), t("common.fileRemovedTitle"), [
    ["discard", t("common.discard")],
    ["keepAsNew", t("common.keepAsNewNote")],
    ["keepAsNote", t("common.keepAsNote")],
  ]);
}

export type QuitChoice = "discard" | "saveAll" | "cancel";

/** The documents a question is about, one a line. */
function documentLines(names: readonly string[]): string {
  return names.map((name) => `• ${name}`).join("\n");
}

/**
 * Quit with unsaved edits of the documents `names`: save them all, drop
 * them, or stay (Return, and a closed dialog).
 */
export async function askQuitWithEdits(names: readonly string[]): Promise<QuitChoice> {
  const choice = await chooseShell(t("common.quitWithEdits", documentLines(names)), t("common.quitTitle"), [
    ["discard", t("common.discard")],
    ["saveAll", t("common.saveAll")],
    ["cancel", t("common.cancel")],
  ]);
  return choice ?? "cancel";
}

export type KeptEditChoice = "discard" | "open";

/**
 * The edits kept by the last run, by file name, offered together: open them
 * again (Return) or drop them; null asks again at the next start.
 */
export function askKeptEdits(names: readonly string[]): Promise<KeptEditChoice | null> {
  const one = names.length === 1;
  return chooseShell(
    one ? t("common.keptEditOffer", names[0]) : t("common.keptEditsOffer", listText(names)),
    t(one ? "common.keptEditTitle" : "common.keptEditsTitle"),
    [
      ["discard", t("common.discard")],
      ["open", t(one ? "common.openAgain" : "common.openThemAgain")],
    ],
  );
}

/** What was wrong with the store of kept edits, and what was done about it: said before anything else. */
export async function tellKeptEditsStore(notices: readonly string[]): Promise<void> {
  const message = notices.join("\n\n");
  try {
    await invoke("plugin:dialog|message", { message, title: t("common.keptEditsStoreTitle"), kind: "warning" });
  } catch (error) {
    // The dialog could not say it: a toast does.
    console.error("The message dialog failed:", error);
    showToast(message, true);
  }
}

export type MovedEditChoice = "discard" | "keepAsNew" | "keepInMoved";

/**
 * The open file was moved during an unsaved edit (to `to`): keep the edit
 * in the moved note (Return), as a new note beside it, or drop it; null
 * leaves the edit open, following the moved note.
 */
export function askKeepMovedEdit(name: string, to: string): Promise<MovedEditChoice | null> {
  return chooseShell(t("common.fileMovedWhileEditing", name, to), t("common.fileMovedTitle"), [
    ["discard", t("common.discard")],
    ["keepAsNew", t("common.keepAsNewNote")],
    ["keepInMoved", t("common.keepInMovedNote")],
  ]);
}

/** A yes/no question before a destructive action, titled "Confirm" unless `title` is given. */
export function askConfirm(message: string, title: string = t("common.confirm")): Promise<boolean> {
  return askShell(message, title);
}

/**
 * Asks `message`; on yes runs `remove`. Resolves true once it succeeded; a
 * failure is shown as an error toast.
 */
export async function confirmAndRemove(message: string, remove: () => Promise<unknown>): Promise<boolean> {
  if (!(await askConfirm(message))) return false;
  try {
    await remove();
    return true;
  } catch (error) {
    toastError(error);
    return false;
  }
}
