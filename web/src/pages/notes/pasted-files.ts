// Files pasted into a note's text: each is stored through the desktop side as
// an attachment, and its Markdown link goes into the text being written.
import type { ClipboardEvent } from "react";
import { invoke } from "../../bridge";
import { t } from "../../i18n";
import { showToast, toastError } from "../../components/toast";

/** Larger files are refused before they are read (their Base64 would hold the window's memory). */
export const MAX_PASTED_FILE_BYTES = 20 * 1024 * 1024;

/** The pasted files: items of kind file, else the paste's file list. */
export function pastedFiles(data: DataTransfer | null): File[] {
  if (!data) return [];
  const items = Array.from(data.items ?? [])
    .filter((item) => item.kind === "file")
    .map((item) => item.getAsFile())
    .filter((file): file is File => file !== null);
  return items.length > 0 ? items : Array.from(data.files ?? []);
}

/** The file's bytes in standard Base64, encoded by the web view (no string built byte by byte). */
export function readFileAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error?.message ?? "The pasted file could not be read");
    reader.readAsDataURL(file);
  });
}

/**
 * Stores the files one after the other, handing each link to `append`; the
 * first failure (or a file over the size limit) is reported and ends the run.
 */
export async function savePastedFiles(files: readonly File[], append: (markdown: string) => void): Promise<void> {
  for (const file of files) {
    if (file.size > MAX_PASTED_FILE_BYTES) {
      showToast(t("notes.attachmentTooLarge", file.name || file.type || "?"), true);
      return;
    }
    try {
      const base64Data = await readFileAsBase64(file);
      const saved = await invoke("save_pasted_attachment", {
        base64Data,
        mimeType: file.type || "application/octet-stream",
        fileName: file.name || null,
      });
      append(saved.markdown);
      showToast(saved.message);
    } catch (error) {
      toastError(error);
      return;
    }
  }
}

/**
 * A text area's paste handler: a paste carrying files stores them and adds
 * their links through `append`; any other paste is left to the text area.
 */
export function attachmentPasteHandler(append: (markdown: string) => void, enabled: () => boolean = () => true) {
  return (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = pastedFiles(event.clipboardData);
    if (files.length === 0) return;
    event.preventDefault();
    if (enabled()) void savePastedFiles(files, append);
  };
}
