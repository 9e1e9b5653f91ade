import { invoke } from "../../bridge";
import { t } from "../../i18n";
import { toastError } from "../services";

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

/** The file changed on disk since the edit started — true overwrites it. */
export function askOverwriteChangedFile(): Promise<boolean> {
  return askShell(t("common.fileChangedConfirm"), t("common.fileChangedTitle"), t("common.overwrite"));
}

/** The open file changed on disk during an unsaved edit — true reloads it and drops the edit. */
export function askReloadChangedFile(): Promise<boolean> {
  return askShell(t("common.fileChangedOnDiskConfirm"), t("common.fileChangedTitle"), t("common.reload"), t("common.keepMyEdits"));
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
