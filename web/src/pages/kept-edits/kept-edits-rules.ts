// The kept edits page's rules: what became of a kept edit's file since the
// edit was kept (its situation), the line that tells it, where Save writes,
// and the text a save writes for the edit's text.
import { fileSizeText } from "../../components";
import type { TextKey, TextArg } from "../../i18n";
import { mergeClipFrontMatter } from "../clipboard/clip-text";
import { documentTypeOf } from "../search/search-rules";

export type KeptEditSituation =
  /** Being looked at. */
  | { kind: "opening" }
  /** Its file is there, as the edit began (`changed`: with another text since). */
  | { kind: "there"; path: string; changed: boolean }
  /** Its file is gone, and the file that holds its text now is `path`. */
  | { kind: "moved"; from: string; path: string }
  /** Its file is gone, or cannot be read: a new note for it goes `beside` it, else in Docs. */
  | { kind: "removed"; path: string; beside: boolean }
  | { kind: "unreadable"; path: string; reason: string; beside: boolean }
  /** Too large for the editor: its text is in the file `file` beside the store. */
  | { kind: "large"; path: string; size: number; file: string };

/**
 * Where Save writes the edit: into a file (asking first when it changed), or
 * as a new note for the file `path` (beside it, or in Docs where it cannot
 * go beside it: the desktop side places it).
 */
export type SaveTarget = { kind: "file"; path: string } | { kind: "newNote"; path: string } | null;

export function isOutsidePath(path: string): boolean {
  return path.startsWith("/");
}

/** Where Save writes the edit, or "Save as a new note" (`asNewNote`): a new note for the file wherever it is now. */
export function saveTarget(situation: KeptEditSituation, asNewNote = false): SaveTarget {
  switch (situation.kind) {
    case "there":
    case "moved":
      return { kind: asNewNote ? "newNote" : "file", path: situation.path };
    case "removed":
    case "unreadable":
      return { kind: "newNote", path: situation.path };
    default:
      return null;
  }
}

/** The line over the editor that says what happened to the file and what Save does. */
export function situationLine(situation: KeptEditSituation): [TextKey, ...TextArg[]] {
  switch (situation.kind) {
    case "opening":
      return ["keptEdits.opening"];
    case "there":
      return situation.changed ? ["keptEdits.changed", situation.path] : ["keptEdits.unchanged", situation.path];
    case "moved":
      return ["keptEdits.moved", situation.from, situation.path];
    case "removed":
      return situation.beside ? ["keptEdits.removed", situation.path] : ["keptEdits.removedOutside", situation.path];
    case "unreadable":
      return [situation.beside ? "keptEdits.unreadable" : "keptEdits.unreadableInDocs", situation.path, situation.reason];
    case "large":
      return ["keptEdits.large", fileSizeText(situation.size), situation.file];
  }
}

/** The few words of a row. */
export function situationWords(situation: KeptEditSituation): [TextKey, ...TextArg[]] {
  switch (situation.kind) {
    case "opening":
      return ["keptEdits.opening"];
    case "there":
      return [situation.changed ? "keptEdits.rowChanged" : "keptEdits.rowUnchanged"];
    case "moved":
      return ["keptEdits.rowMoved"];
    case "removed":
      return ["keptEdits.rowRemoved"];
    case "unreadable":
      return ["keptEdits.rowUnreadable"];
    case "large":
      return ["keptEdits.rowLarge", fileSizeText(situation.size)];
  }
}

/** The file's whole text for an edit's text: a clip's edit is its body, and keeps the file's front matter. */
export function fileTextOf(path: string, raw: string, edit: string): string {
  return documentTypeOf(path) === "clip" ? mergeClipFrontMatter(raw, edit) : edit;
}
