// Where the reader's parts of one document come from: made in the page on
// demand (short documents), sent by the parsing thread (long ones), or cut
// from the text as it stands (documents too large for Markdown).
import { MarkdownDocument, type RenderPart } from "./markdown-document";
import type { FromParser, ToParser } from "./parser-protocol";
import { plainTextDocument, showsAsPlainText } from "./plain-text";
import { prepareMarkdown } from "./prepare";

/**
 * Documents of at most this many characters are parsed in the page, part by
 * part while it is idle: a part costs a few milliseconds, and the document
 * shows at once. Longer ones are parsed by the parsing thread.
 */
export const PAGE_PARSE_CHARACTERS = 32 * 1024;

export interface DocumentFeed {
  readonly kind: "page" | "thread" | "plain";
  /** Parts that can be drawn now (in the page: all of them, each made when first drawn). */
  available(): number;
  /** Whether no part will come after the available ones. */
  done(): boolean;
  part(index: number): RenderPart;
  /** Characters of the document that part `index` covers, without making it. */
  length(index: number): number;
  /** What drawing part `index` costs, in characters (see `CELL_WEIGHT`), without making it. */
  weight(index: number): number;
  /** Asks for parts covering the first `characters` characters (Infinity: all). */
  want(characters: number): void;
  /** Starts delivering; `changed` runs when parts arrive. Gives the function that stops. */
  start(changed: () => void): () => void;
}

class PageFeed implements DocumentFeed {
  readonly kind = "page";
  readonly #doc: MarkdownDocument;

  constructor(text: string) {
    this.#doc = new MarkdownDocument(prepareMarkdown(text));
  }

  available(): number {
    return this.#doc.partCount;
  }

  done(): boolean {
    return true;
  }

  part(index: number): RenderPart {
    return this.#doc.part(index);
  }

  length(index: number): number {
    return this.#doc.partLength(index);
  }

  weight(index: number): number {
    return this.#doc.partWeight(index);
  }

  want(): void {}

  start(): () => void {
    return () => {};
  }
}

class PlainFeed implements DocumentFeed {
  readonly kind = "plain";
  readonly #parts: RenderPart[];

  constructor(text: string) {
    this.#parts = plainTextDocument(text);
  }

  available(): number {
    return this.#parts.length;
  }

  done(): boolean {
    return true;
  }

  part(index: number): RenderPart {
    return this.#parts[index];
  }

  length(index: number): number {
    return this.#parts[index]?.length ?? 0;
  }

  weight(index: number): number {
    return this.#parts[index]?.weight ?? 0;
  }

  want(): void {}

  start(): () => void {
    return () => {};
  }
}

// --- the parsing thread, shared by every reader of the window

interface Parser {
  worker: Worker;
  feeds: Map<number, ThreadFeed>;
}

let parser: Parser | null | undefined;
let nextId = 0;

function post(message: ToParser): void {
  parser?.worker.postMessage(message);
}

/** The parsing thread, started on first use; nothing where the web view cannot start it. */
function sharedParser(): Parser | null {
  if (parser !== undefined) return parser;
  parser = null;
  if (typeof Worker === "undefined") return null;
  try {
    const worker = new Worker(new URL("./markdown.worker.ts", import.meta.url), { type: "module", name: "markdown" });
    const started: Parser = { worker, feeds: new Map() };
    worker.onmessage = ({ data }: MessageEvent<FromParser>) => started.feeds.get(data.id)?.receive(data);
    worker.onerror = (event) => {
      // The thread could not start (or broke): every reader parses in the page from now on.
      console.error("The reader's parsing thread failed:", event.message);
      parser = null;
      worker.terminate();
      for (const feed of started.feeds.values()) feed.fail();
      started.feeds.clear();
    };
    parser = started;
  } catch (error) {
    console.error("The reader's parsing thread could not start:", error);
  }
  return parser;
}

/** Starts the parsing thread ahead of the first long document (its script takes a moment to load). */
export function warmParser(): void {
  sharedParser();
}

class ThreadFeed implements DocumentFeed {
  readonly kind = "thread";
  readonly #text: string;
  #parts: RenderPart[] = [];
  #done = false;
  #wanted = 0;
  #id: number | null = null;
  #changed: () => void = () => {};
  // Where the thread failed: the page makes the parts itself.
  #fallback: PageFeed | null = null;

  constructor(text: string) {
    this.#text = text;
  }

  available(): number {
    return this.#fallback ? this.#fallback.available() : this.#parts.length;
  }

  done(): boolean {
    return this.#fallback !== null || this.#done;
  }

  part(index: number): RenderPart {
    return this.#fallback ? this.#fallback.part(index) : this.#parts[index];
  }

  length(index: number): number {
    return this.#fallback ? this.#fallback.length(index) : (this.#parts[index]?.length ?? 0);
  }

  weight(index: number): number {
    return this.#fallback ? this.#fallback.weight(index) : (this.#parts[index]?.weight ?? 0);
  }

  want(characters: number): void {
    if (characters <= this.#wanted) return;
    this.#wanted = characters;
    if (this.#id !== null) post({ type: "want", id: this.#id, wanted: characters });
  }

  start(changed: () => void): () => void {
    this.#changed = changed;
    const thread = this.#fallback || this.#done ? null : sharedParser();
    if (!thread) {
      if (!this.#done) this.fail();
      return () => {};
    }
    // A restart (the component mounted again) begins anew.
    this.#parts = [];
    const id = ++nextId;
    this.#id = id;
    thread.feeds.set(id, this);
    post({ type: "open", id, text: this.#text, wanted: this.#wanted });
    return () => {
      thread.feeds.delete(id);
      if (this.#id === id) this.#id = null;
      if (!this.#done) post({ type: "close", id });
    };
  }

  receive(message: FromParser): void {
    if (message.id !== this.#id) return;
    if (message.type === "failed") {
      console.error("The reader's parsing thread failed on a document:", message.message);
      this.fail();
      return;
    }
    this.#parts.push(...message.parts);
    this.#done = message.done;
    this.#changed();
  }

  fail(): void {
    this.#fallback ??= new PageFeed(this.#text);
    this.#changed();
  }
}

/**
 * The fewest available parts that cover `amount` of the document (all when
 * they do not): its first characters by `length`, or what drawing them costs
 * by `weight`.
 */
export function partsCovering(
  feed: Pick<DocumentFeed, "available" | "length" | "weight">,
  amount: number,
  measure: "length" | "weight" = "length",
): number {
  const available = feed.available();
  if (amount <= 0) return 0;
  let covered = 0;
  for (let i = 0; i < available; i++) {
    covered += feed[measure](i);
    if (covered >= amount) return i + 1;
  }
  return available;
}

/** Whether the available parts cover the first `characters` characters of the document. */
export function partsCover(feed: Pick<DocumentFeed, "available" | "length">, characters: number): boolean {
  let covered = 0;
  for (let i = 0; i < feed.available() && covered < characters; i++) covered += feed.length(i);
  return covered >= characters;
}

/**
 * Weight (characters, table cells weighing more) drawn before the first
 * paint: more than a tall window shows.
 */
export const FIRST_SCREEN_WEIGHT = 12_000;

/**
 * Weight (characters, table cells weighing more) that the reader draws in one
 * step while the page is idle: a step is one commit of new elements, with
 * their style and layout, on the page's thread. By weight rather than
 * characters, because a table's cells cost far more than their text: 16 KB
 * of a 20-column table were 1,900 cells in one step.
 */
export const STEP_WEIGHT = 16 * 1024;

/**
 * Where the next drawing step ends: after the first `shown` parts, the parts
 * up to `target` while their weight stays within `budget` and `timeLeft()`
 * is above zero; at least one part. The parts are made as they are counted
 * (in the page: parsed), so that the step's time covers their making.
 */
export function stepEnd(
  feed: Pick<DocumentFeed, "part" | "weight">,
  shown: number,
  target: number,
  budget: number,
  timeLeft: () => number,
): number {
  let next = shown;
  let weight = 0;
  do {
    feed.part(next);
    weight += feed.weight(next++);
  } while (next < target && weight + feed.weight(next) <= budget && timeLeft() > 0);
  return next;
}

/** The feed for one document text: plain text above the size limit, else Markdown parsed in the page or the thread. */
export function openDocument(text: string): DocumentFeed {
  if (showsAsPlainText(text)) return new PlainFeed(text);
  if (text.length > PAGE_PARSE_CHARACTERS && sharedParser()) return new ThreadFeed(text);
  return new PageFeed(text);
}
