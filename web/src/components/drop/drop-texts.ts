// The rules and texts of the drop overlay that do not depend on React.

import type { ImportedFile } from "../../bridge";

const TEXT_FILE_ENDINGS = [".md", ".markdown", ".mdx", ".mdc", ".txt"];

/** The name shown for a dropped path: its last part, or the whole path when that is empty. */
export function droppedFileName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return name || path;
}

/** Open in place is offered for exactly one text file. */
export function canOpenInPlace(paths: readonly string[]): boolean {
  if (paths.length !== 1) return false;
  const name = droppedFileName(paths[0]).toLowerCase();
  return TEXT_FILE_ENDINGS.some((ending) => name.endsWith(ending));
}

function oneDecimal(value: number): string {
  return value.toFixed(1);
}

/** The import size limit: "500 KB", "2 MB", "1.5 MB". */
export function sizeLimitText(kb: number): string {
  if (kb < 1024) return `${kb} KB`;
  const mb = kb / 1024;
  return Number.isInteger(mb) ? `${mb} MB` : `${oneDecimal(mb)} MB`;
}

/** The size of an imported file: "512 B", "1.5 KB", "2.0 MB". */
export function fileSizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${oneDecimal(bytes / 1024)} KB`;
  return `${oneDecimal(bytes / (1024 * 1024))} MB`;
}

/**
 * The document that shows an imported file, as its row on the imports page
 * opens it: a Markdown or code file is imported as a document of its own; a
 * copied file (an image, a PDF, anything else) is shown by the note written
 * beside it, its path with ".md" added.
 */
export function importedDocumentPath(file: Pick<ImportedFile, "dest_path">): string {
  return file.dest_path.endsWith(".md") ? file.dest_path : `${file.dest_path}.md`;
}
