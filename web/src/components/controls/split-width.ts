// The width of the list side of every list/detail page: one value shared by
// all split panes, kept in local storage, bounded by three size tokens and by
// the pane itself, whose detail side keeps a width of its own (a token too).

export const SPLIT_PANEL_KEY = "desktop-split";
export const SPLIT_STORAGE_KEY = `penlore-panel-${SPLIT_PANEL_KEY}`;
export const SPLIT_WIDTH_EVENT = "penlore-panel-width-change";

export interface SplitBounds {
  min: number;
  max: number;
  fallback: number;
  /** The least width the detail side keeps beside the list side and the handle. */
  detailMin: number;
  handle: number;
}

export const DEFAULT_SPLIT_BOUNDS: SplitBounds = { min: 260, max: 560, fallback: 320, detailMin: 400, handle: 4 };

export interface SplitWidthDetail {
  key: string;
  width: number;
}

/** The bounds from the root element's size tokens; a missing or unreadable token keeps its default. */
export function readSplitBounds(style: Pick<CSSStyleDeclaration, "getPropertyValue">): SplitBounds {
  const token = (name: string, fallback: number) => {
    const value = Number.parseFloat(style.getPropertyValue(`--plx-size-split-${name}`));
    return Number.isFinite(value) ? value : fallback;
  };
  return {
    fallback: token("pane-left-default", DEFAULT_SPLIT_BOUNDS.fallback),
    min: token("pane-left-min", DEFAULT_SPLIT_BOUNDS.min),
    max: token("pane-left-max", DEFAULT_SPLIT_BOUNDS.max),
    detailMin: token("pane-right-min", DEFAULT_SPLIT_BOUNDS.detailMin),
    handle: token("handle-width", DEFAULT_SPLIT_BOUNDS.handle),
  };
}

/**
 * The widest the list side may be in a pane `paneWidth` wide: the detail
 * side keeps its least width (a window of 960 px leaves the reader room for
 * its title and toolbar), and the list side never goes below its own.
 */
export function splitMaxIn(bounds: SplitBounds, paneWidth: number): number {
  return Math.max(bounds.min, Math.min(bounds.max, paneWidth - bounds.detailMin - bounds.handle));
}

export function clampSplitWidth(width: number, bounds: SplitBounds): number {
  return Math.min(bounds.max, Math.max(bounds.min, width));
}

/** The width a split pane starts with: the stored number clamped, or the default as it is. */
export function startSplitWidth(stored: string | null, bounds: SplitBounds): number {
  const width = stored === null ? Number.NaN : Number.parseInt(stored, 10);
  return Number.isNaN(width) ? bounds.fallback : clampSplitWidth(width, bounds);
}
