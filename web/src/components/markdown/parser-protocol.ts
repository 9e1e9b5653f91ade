// Messages between the page and the reader's parsing thread.
import type { RenderPart } from "./markdown-document";

export type ToParser =
  /** Parse `text` (a document as read, front matter included) until parts covering `wanted` characters are sent. */
  | { type: "open"; id: number; text: string; wanted: number }
  /** Go on until parts covering `wanted` characters are sent (Infinity: to the end). */
  | { type: "want"; id: number; wanted: number }
  /** The page no longer shows the document. */
  | { type: "close"; id: number };

export type FromParser =
  /** The next parts of a document, in order; `done` once the last was sent. */
  | { type: "parts"; id: number; parts: RenderPart[]; done: boolean }
  | { type: "failed"; id: number; message: string };
