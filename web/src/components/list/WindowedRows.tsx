import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { rowOffsets, scrollToShow, visibleRows } from "./row-window";

export interface WindowedRowsProps<T> {
  items: readonly T[];
  keyOf: (item: T) => string;
  /** Rows of one kind share one height, measured from the first one shown. */
  kindOf: (item: T) => string;
  /** The height assumed for a kind until one of its rows was measured. */
  estimatedHeight: number;
  renderRow: (item: T) => ReactNode;
  /** A row to keep in view (the highlighted one). */
  focusKey?: string | null;
  /** A change scrolls back to the top (another folder). */
  resetKey?: string;
  overscan?: number;
}

/**
 * The scrolling body of a list pane that renders only the rows near the
 * visible part, so that a list of thousands stays quick to show and to walk.
 */
export function WindowedRows<T>({
  items,
  keyOf,
  kindOf,
  estimatedHeight,
  renderRow,
  focusKey = null,
  resetKey = "",
  overscan = 8,
}: WindowedRowsProps<T>) {
  const scroller = useRef<HTMLDivElement>(null);
  const block = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 800 });
  const [kindHeights, setKindHeights] = useState<Record<string, number>>({});

  const offsets = useMemo(
    () => rowOffsets(items.map((item) => kindHeights[kindOf(item)] ?? estimatedHeight)),
    [items, kindHeights, estimatedHeight],
  );
  const [start, end] = visibleRows(offsets, view.top, view.height, overscan);

  const readView = () => {
    const el = scroller.current;
    if (el) setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
  };

  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
    readView();
  }, [resetKey]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const observer = new ResizeObserver(readView);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // The first row of each kind shown gives that kind its height.
  useLayoutEffect(() => {
    const measured: Record<string, number> = {};
    for (const row of Array.from(block.current?.children ?? []) as HTMLElement[]) {
      const kind = row.dataset.rowKind;
      if (kind !== undefined && measured[kind] === undefined) measured[kind] = row.getBoundingClientRect().height;
    }
    const changed = Object.entries(measured).some(([kind, height]) => height > 0 && kindHeights[kind] !== height);
    if (changed) setKindHeights((known) => ({ ...known, ...measured }));
  });

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || focusKey === null) return;
    const index = items.findIndex((item) => keyOf(item) === focusKey);
    if (index === -1) return;
    const next = scrollToShow(offsets, index, el.scrollTop, el.clientHeight);
    if (next !== null) {
      el.scrollTop = next;
      readView();
    }
  }, [focusKey, items, offsets]);

  return (
    <div ref={scroller} className="plx-list-pane-body" onScroll={readView}>
      <div style={{ position: "relative", height: offsets[items.length] }}>
        <div ref={block} style={{ position: "absolute", top: offsets[start], left: 0, right: 0 }}>
          {items.slice(start, end).map((item) => (
            <div key={keyOf(item)} data-row-kind={kindOf(item)}>
              {renderRow(item)}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
