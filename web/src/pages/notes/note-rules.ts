// The notes page's rules that need no screen: its two tabs, which tab holds
// a path, where a pasted attachment's link goes, and the file a Docs note of
// a given title is written to. A row's title is the entry's `name`, the
// title the desktop side gives a document everywhere (a scratch note's
// first line of text).
import { BookOpen, FileText, type LucideIcon } from "lucide-react";
import type { TextKey } from "../../i18n";
import type { NotesTab } from "../../stores";

export interface NotesTabInfo {
  id: NotesTab;
  label: TextKey;
  icon: LucideIcon;
  folder: string;
}

export const NOTES_TABS: readonly NotesTabInfo[] = [
  { id: "scratch", label: "notes.scratch", icon: FileText, folder: "notes/scratch" },
  { id: "manual", label: "notes.manual", icon: BookOpen, folder: "notes/manual" },
];

export function notesTabInfo(id: NotesTab): NotesTabInfo {
  return NOTES_TABS.find((tab) => tab.id === id) ?? NOTES_TABS[0];
}

/** The tab whose folder holds `path`. */
export function notesTabOfPath(path: string): NotesTab {
  return path.startsWith("notes/manual/") ? "manual" : "scratch";
}

/** The field with a pasted attachment's Markdown added after an empty line. */
export function appendAttachment(field: string, markdown: string): string {
  if (field.trim() === "") return markdown;
  return `${field}${field.endsWith("\n") ? "" : "\n"}\n${markdown}`;
}

const KEPT_IN_FILE_NAMES = /[\p{Alphabetic}\p{N} _-]/u;

/**
 * The repository path `create_manual` writes a Docs note of this title to:
 * letters, digits, blanks, '-' and '_' kept, anything else '_', trimmed,
 * blanks as '-'. The desktop side applies the same rule (one shared table of
 * cases tests both).
 */
export function manualNotePath(title: string): string {
  const kept = Array.from(title, (ch) => (KEPT_IN_FILE_NAMES.test(ch) ? ch : "_")).join("");
  // After the pass above the only white space left is the blank.
  return `notes/manual/${kept.replace(/^ +| +$/g, "").replaceAll(" ", "-")}.md`;
}
