// The pure rules of the external files page: Markdown names, the local
// add-or-replace of a list entry, the one handling of each open request, and
// the modification time a save compares before it writes.
import type { ExternalFileEntry } from "../../bridge";
import { EDITOR_MARKDOWN_ENDINGS, isMarkdownName } from "../editor-home/editor-home-rules";

/** This page also counts ".markdown" (the local directories page does not). */
export const EXTERNAL_MARKDOWN_ENDINGS = [...EDITOR_MARKDOWN_ENDINGS, ".markdown"] as const;

export function isExternalMarkdownName(name: string): boolean {
  return isMarkdownName(name, EXTERNAL_MARKDOWN_ENDINGS);
}

/** The entry replaces the one with its path in place, or comes last (the next load orders the list). */
export function addOrReplaceEntry(entries: readonly ExternalFileEntry[], entry: ExternalFileEntry): ExternalFileEntry[] {
  const index = entries.findIndex((e) => e.file_path === entry.file_path);
  if (index === -1) return [...entries, entry];
  const next = [...entries];
  next[index] = entry;
  return next;
}

export interface ExternalOpenRequestInput {
  filePath: string;
  requestId: number;
}

/**
 * What to do with an open request: nothing when it was handled before (same
 * `requestId`); otherwise it is handled now, and the file is opened unless it
 * is already open with text shown.
 */
export function openRequestAction(
  request: ExternalOpenRequestInput | null,
  lastHandled: number | null,
  openPath: string | null,
  shownText: string,
): "ignore" | "consume" | "open" {
  if (request === null || !request.filePath || request.requestId === lastHandled) return "ignore";
  return request.filePath === openPath && shownText !== "" ? "consume" : "open";
}

/**
 * The modification time of `filePath` in a fresh listing, for the check
 * before a save; "" when the listing has no time for it (the write then
 * reports what is wrong).
 */
export function listedModification(entries: readonly ExternalFileEntry[], filePath: string): string {
  return entries.find((e) => e.file_path === filePath)?.last_modified_at ?? "";
}
