// A long table drawn as consecutive tables of a few dozen rows each (the
// first one with the header), all with the first one's column widths: adding
// rows then lays out only the table they go into, not every row above them.

/**
 * Weight (characters, table cells weighing more: see `CELL_WEIGHT`) of the
 * parts one chunk of a long table holds: a few dozen rows of a wide table.
 * A table lighter than this stays one table, laid out as the browser likes.
 */
export const TABLE_CHUNK_WEIGHT = 32 * 1024;

/**
 * Where each chunk of a table starts, as indexes into `weights` (the weights
 * of the table's parts in order, the part with its header first): a chunk
 * takes parts while it is lighter than `limit`, and at least one. Parts added
 * at the end only extend the last chunk or start new ones, so the chunks
 * already drawn keep their rows.
 */
export function tableChunkStarts(weights: readonly number[], limit = TABLE_CHUNK_WEIGHT): number[] {
  const starts: number[] = [];
  let chunkWeight = limit;
  weights.forEach((weight, i) => {
    if (chunkWeight >= limit) {
      starts.push(i);
      chunkWeight = 0;
    }
    chunkWeight += weight;
  });
  return starts;
}

/** The first chunk's measured layout, which the other chunks take. */
export interface TableLayout {
  /** The table's width in pixels. */
  width: number;
  /** Every column's width in pixels, the header row's cells left to right. */
  columns: number[];
}

/** The layout of a drawn table, or null while it has none (not in the page, or hidden). */
export function measureTable(table: HTMLTableElement): TableLayout | null {
  const width = table.getBoundingClientRect().width;
  const head = table.rows[0];
  if (width === 0 || !head) return null;
  return { width, columns: Array.from(head.cells, (cell) => cell.getBoundingClientRect().width) };
}

/** Whether two layouts draw the chunks alike (the browser's sub-pixel noise aside). */
export function sameTableLayout(a: TableLayout | null, b: TableLayout | null): boolean {
  if (a === null || b === null) return a === b;
  const near = (x: number, y: number) => Math.abs(x - y) < 0.5;
  return (
    near(a.width, b.width) &&
    a.columns.length === b.columns.length &&
    a.columns.every((w, i) => near(w, b.columns[i]))
  );
}
