// The width of the list side of every list/detail page: one value shared by
// all split panes, kept in local storage, bounded by three size tokens.

export const SPLIT_PANEL_KEY = "desktop-split";
export const SPLIT_STORAGE_KEY = `penlore-panel-${SPLIT_PANEL_KEY}`;
export const SPLIT_WIDTH_EVENT = "penlore-panel-width-change";

export interface SplitBounds {
  min: number;
  max: number;
  fallback: number;
}

export const DEFAULT_SPLIT_BOUNDS: SplitBounds = { min: 260, max: 560, fallback: 320 };

export interface SplitWidthDetail {
  key: string;
  width: number;
}

/** The bounds from the root element's size tokens; a missing or unreadable token keeps its default. */
export function readSplitBounds(style: Pick<CSSStyleDeclaration, "getPropertyValue">): SplitBounds {
  const token = (name: string, fallback: number) => {
    const value = Number.parseFloat(style.getPropertyValue(`--plx-size-split-pane-left-${name}`));
    return Number.isFinite(value) ? value : fallback;
  };
  return {
    fallback: token("default", DEFAULT_SPLIT_BOUNDS.fallback),
    min: token("min", DEFAULT_SPLIT_BOUNDS.min),
    max: token("max", DEFAULT_SPLIT_BOUNDS.max),
  };
}

export function clampSplitWidth(width: number, bounds: SplitBounds): number {
  return Math.min(bounds.max, Math.max(bounds.min, width));
}

/** The width a split pane starts with: the stored number clamped, or the default as it is. */
export function startSplitWidth(stored: string | null, bounds: SplitBounds): number {
  const width = stored === null ? Number.NaN : Number.parseInt(stored, 10);
  return Number.isNaN(width) ? bounds.fallback : clampSplitWidth(width, bounds);
}
