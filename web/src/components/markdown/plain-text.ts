// Documents too large to be shown as Markdown: their text as it stands, in
// parts of whole lines that the reader draws a window at a time.
import type { RenderPart } from "./markdown-document";
import { stripLeadingFrontMatter } from "./prepare";

/** A document of more than this many bytes (UTF-8) is shown as plain text. */
export const PLAIN_TEXT_BYTES = 2 * 1024 * 1024;

/** Characters per plain-text part: cut after a line break at or past this many. */
export const PLAIN_PART_SIZE = 16 * 1024;

/** The size of `text` in UTF-8 bytes, counted only as far as needed to tell whether it passes `limit`. */
export function utf8LengthBeyond(text: string, limit: number): boolean {
  // Every character takes one to three bytes (a surrogate pair four, two per half).
  if (text.length > limit) return true;
  if (text.length * 3 <= limit) return false;
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    bytes += c < 0x80 ? 1 : c < 0x800 || (c >= 0xd800 && c < 0xe000) ? 2 : 3;
    if (bytes > limit) return true;
  }
  return false;
}

/** Whether the reader shows `text` as plain text instead of Markdown. */
export function showsAsPlainText(text: string): boolean {
  return utf8LengthBeyond(text, PLAIN_TEXT_BYTES);
}

/**
 * `text` cut into parts of whole lines of at least `size` characters (the
 * last may be shorter); each keeps its final line break. A line longer than
 * twice `size` is cut inside, never between the two halves of a character.
 */
export function plainTextParts(text: string, size = PLAIN_PART_SIZE): string[] {
  const parts: string[] = [];
  let start = 0;
  while (start < text.length) {
    let end = text.indexOf("\n", start + size - 1) + 1;
    if (end === 0) end = text.length;
    if (end - start > 2 * size) {
      end = start + 2 * size;
      const c = text.charCodeAt(end - 1);
      if (c >= 0xd800 && c < 0xdc00) end--;
    }
    parts.push(text.slice(start, end));
    start = end;
  }
  return parts;
}

/** A large document as parts for the reader: its front matter removed, the rest as written. */
export function plainTextDocument(text: string, size = PLAIN_PART_SIZE): RenderPart[] {
  return plainTextParts(stripLeadingFrontMatter(text), size).map((part) => ({
    tree: {
      type: "root",
      children: [
        { type: "element", tagName: "div", properties: { className: ["plx-plain-text"] }, children: [{ type: "text", value: part }] },
      ],
    },
    length: part.length,
    weight: part.length,
  }));
}
