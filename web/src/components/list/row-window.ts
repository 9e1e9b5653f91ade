// Which rows of a long list are near the visible part of its scroll area.
// Rows of one kind share one height, so the offsets are prefix sums.

/** The top of every row and, last, the total height: `offsets[i]` for row i, `offsets[n]` the whole list. */
export function rowOffsets(heights: readonly number[]): number[] {
  const offsets = new Array<number>(heights.length + 1);
  offsets[0] = 0;
  for (let i = 0; i < heights.length; i++) offsets[i + 1] = offsets[i] + heights[i];
  return offsets;
}

/** The index of the row at `y` (the last row for a `y` past the end). */
function rowAt(offsets: readonly number[], y: number): number {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (offsets[mid] <= y) low = mid;
    else high = mid - 1;
  }
  return Math.max(0, low);
}

/**
 * The rows [start, end) to render for a view of `viewHeight` pixels scrolled
 * to `scrollTop`, with `overscan` more rows on each side.
 */
export function visibleRows(offsets: readonly number[], scrollTop: number, viewHeight: number, overscan: number): [number, number] {
  const count = offsets.length - 1;
  if (count <= 0) return [0, 0];
  const first = rowAt(offsets, Math.max(0, scrollTop));
  const last = rowAt(offsets, scrollTop + Math.max(viewHeight, 1) - 1);
  return [Math.max(0, first - overscan), Math.min(count, last + 1 + overscan)];
}

/** The scroll position that brings row `index` fully into view, moving as little as possible; null when it is in view. */
export function scrollToShow(offsets: readonly number[], index: number, scrollTop: number, viewHeight: number): number | null {
  const top = offsets[index];
  const bottom = offsets[index + 1];
  if (top < scrollTop) return top;
  if (bottom > scrollTop + viewHeight) return Math.max(0, bottom - viewHeight);
  return null;
}
