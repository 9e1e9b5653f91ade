import type { TextKey } from "../i18n";

// The palette's rules, free of the page: what the input asks for, the command
// list, how the selection moves, and what a change of input does to a mode's
// results.

export type PaletteMode = "search" | "file" | "command";

export interface PaletteInput {
  mode: PaletteMode;
  query: string;
}

/** ">" starts a command, "@" a file name; anything else searches the repository. */
export function parseInput(text: string): PaletteInput {
  if (text.startsWith(">")) return { mode: "command", query: text.slice(1).trim() };
  if (text.startsWith("@")) return { mode: "file", query: text.slice(1).trim() };
  return { mode: "search", query: text.trim() };
}

export type PaletteCommandId = "sync" | "search" | "clipboard" | "settings";

/** A command's title is its id, which is what is typed after ">"; its subtitle says what it does. */
export interface PaletteCommand {
  id: PaletteCommandId;
  subtitle: TextKey;
}

export const PALETTE_COMMANDS: readonly PaletteCommand[] = [
  { id: "sync", subtitle: "quickPaste.syncCommand" },
  { id: "search", subtitle: "quickPaste.searchCommand" },
  { id: "clipboard", subtitle: "quickPaste.clipboardCommand" },
  { id: "settings", subtitle: "quickPaste.settingsCommand" },
];

/** The commands whose title (the id) holds the query, compared in lower case. */
export function filterCommands(query: string): PaletteCommand[] {
  const wanted = query.toLowerCase();
  return PALETTE_COMMANDS.filter((command) => command.id.includes(wanted));
}

/** The selection after an arrow key: kept within the rows (0 for none). */
export function moveSelection(current: number, step: 1 | -1, rows: number): number {
  if (step > 0) return Math.min(current + 1, Math.max(rows - 1, 0));
  return Math.max(current - 1, 0);
}

/**
 * What a change of input does to the shown mode's results: the command list
 * is filtered at once; an empty query clears the mode's rows; the rows found
 * for the same query stay (they survive a switch to another mode and back);
 * any other query is searched.
 */
export type ResultsStep = "filter-commands" | "clear" | "keep" | "search";

export function resultsStep(input: PaletteInput, lastSearched: string | null): ResultsStep {
  if (input.mode === "command") return "filter-commands";
  if (input.query === "") return "clear";
  if (input.query === lastSearched) return "keep";
  return "search";
}

/**
 * Delays a search until the input has rested, and keeps only the newest
 * one: a change within the delay cancels the pending call, and an answer
 * that arrives after a later change is dropped (its `onDone` never runs).
 */
export class LatestSearch {
  #generation = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly delayMs: number) {}

  schedule<T>(task: () => Promise<T>, onDone: (outcome: { ok: true; value: T } | { ok: false }) => void): void {
    this.cancel();
    const mine = this.#generation;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      task().then(
        (value) => mine === this.#generation && onDone({ ok: true, value }),
        () => mine === this.#generation && onDone({ ok: false }),
      );
    }, this.delayMs);
  }

  /** Forgets the pending call and any answer still on its way. */
  cancel(): void {
    this.#generation += 1;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }
}
