// The rules of the clipboard history's list, free of React: how many clips a
// load gathers and from where, when the rows on screen are replaced, which
// clip opens after the open one was deleted, and which text may be saved.
import type { NoteEntry, NotePage } from "../../bridge";

export type ClipFilter = "all" | "text" | "image";

/** Rows asked for beyond those shown, and the smallest call. */
export const CLIP_PAGE = 10;
/** The largest call. */
export const CLIP_CALL_MAX = 100;
/** A load never gathers more rows than this. */
export const CLIP_GATHER_MAX = 1000;

export type ClipPageLoader = (offset: number, limit: number) => Promise<NotePage>;

export interface GatherOptions {
  /** Rows wanted: 10, or the rows shown plus 10 for a refresh that keeps the position. */
  wanted: number;
  /** Gathering goes on until this row is among the rows (the row at the top of the view). */
  anchorPath?: string | null;
}

export interface Gathered {
  entries: NoteEntry[];
  total: number;
}

/**
 * Reads the first rows of the history in calls of 10 to 100: until `wanted`
 * rows and the anchor row are in, the desktop side has no more, or 1000 rows
 * are gathered. A failed call rejects.
 */
export async function gatherClips(load: ClipPageLoader, { wanted, anchorPath = null }: GatherOptions): Promise<Gathered> {
  const entries: NoteEntry[] = [];
  const seen = new Set<string>();
  let total = 0;
  let anchorFound = anchorPath === null;
  while (entries.length < CLIP_GATHER_MAX && (entries.length < wanted || !anchorFound)) {
    const limit = Math.min(CLIP_CALL_MAX, Math.max(CLIP_PAGE, wanted - entries.length));
    const page = await load(entries.length, limit);
    total = page.total;
    for (const entry of page.entries) {
      if (seen.has(entry.path)) continue;
      seen.add(entry.path);
      entries.push(entry);
      if (entry.path === anchorPath) anchorFound = true;
    }
    if (!page.has_more || page.entries.length === 0) break;
  }
  return { entries: entries.slice(0, CLIP_GATHER_MAX), total };
}

/** The five fields a row shows; a row renders again only when one of them changed. */
export function sameClipRow(a: NoteEntry, b: NoteEntry): boolean {
  return (
    a.path === b.path &&
    a.modified === b.modified &&
    a.size === b.size &&
    a.preview === b.preview &&
    (a.preview_image ?? null) === (b.preview_image ?? null)
  );
}

export function sameClipRows(a: readonly NoteEntry[], b: readonly NoteEntry[]): boolean {
  return a.length === b.length && a.every((row, i) => sameClipRow(row, b[i]));
}

export interface LoadedRows {
  rows: NoteEntry[];
  total: number;
  hasMore: boolean;
}

/**
 * The rows after a full load: without the clips deleted on this page, and the
 * rows shown kept as they are (the same array) when nothing a row shows
 * changed. A refresh (`refresh`) ends at the last of the rows shown that is
 * still listed: the clips that came in above take their place, and the rows
 * read past the shown ones to make room for them are left for "Load more",
 * so that a refresh never lengthens the list by itself (the page is
 * refreshed each time it is shown and the window is focused).
 */
export function applyGathered(shown: NoteEntry[], gathered: Gathered, deleted: ReadonlySet<string>, refresh = false): LoadedRows {
  let fresh = gathered.entries.filter((entry) => !deleted.has(entry.path));
  const listed = fresh.length;
  if (refresh && shown.length > 0) fresh = fresh.slice(0, refreshEnd(shown, fresh));
  return {
    rows: sameClipRows(shown, fresh) ? shown : fresh,
    total: gathered.total,
    hasMore: gathered.entries.length < gathered.total || fresh.length < listed,
  };
}

// Where a refresh's rows end: after the last shown row still listed, or at
// the number shown when none is.
function refreshEnd(shown: readonly NoteEntry[], fresh: readonly NoteEntry[]): number {
  const paths = new Set(shown.map((row) => row.path));
  for (let i = fresh.length - 1; i >= 0; i--) if (paths.has(fresh[i].path)) return i + 1;
  return shown.length;
}

/** The rows after a page of more: the new ones that are neither shown nor deleted go to the end. */
export function appendClipPage(shown: NoteEntry[], page: NotePage, deleted: ReadonlySet<string>): LoadedRows {
  const listed = new Set(shown.map((row) => row.path));
  const fresh = page.entries.filter((entry) => !listed.has(entry.path) && !deleted.has(entry.path));
  return { rows: fresh.length ? [...shown, ...fresh] : shown, total: page.total, hasMore: page.has_more };
}

export type DetailAfterDelete = { kind: "keep" } | { kind: "close" } | { kind: "open"; path: string };

/**
 * What the detail shows once clips were deleted: unchanged when the open clip
 * stays; else the row that followed it (the last row when it was the last,
 * the first when it was not listed), or nothing when no row remains.
 */
export function detailAfterDelete(rowsBefore: readonly string[], deleted: ReadonlySet<string>, open: string | null): DetailAfterDelete {
  if (open === null || !deleted.has(open)) return { kind: "keep" };
  const remaining = rowsBefore.filter((path) => !deleted.has(path));
  if (remaining.length === 0) return { kind: "close" };
  const at = rowsBefore.indexOf(open);
  if (at === -1) return { kind: "open", path: remaining[0] };
  const following = rowsBefore.slice(at + 1).find((path) => !deleted.has(path));
  return { kind: "open", path: following ?? remaining[remaining.length - 1] };
}

/** A burst of announcements of changed clips gives one refresh, this long after the last. */
export const CLIPS_REFRESH_DELAY_MS = 250;

/** The shortest text "Save current clipboard" keeps, in characters after trimming. */
export const MIN_SAVED_CHARS = 20;

/** True when a clipboard text is long enough to be saved by hand. */
export function isSavableClipText(text: string | null): text is string {
  return text !== null && Array.from(text.trim()).length >= MIN_SAVED_CHARS;
}
