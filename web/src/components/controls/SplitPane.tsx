import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import { useI18n } from "../../i18n";
import { Icon } from "../Icon";
import {
  clampSplitWidth,
  readSplitBounds,
  SPLIT_PANEL_KEY,
  SPLIT_STORAGE_KEY,
  SPLIT_WIDTH_EVENT,
  splitMaxIn,
  startSplitWidth,
  type SplitBounds,
  type SplitWidthDetail,
} from "./split-width";

export interface SplitPaneProps {
  /** Names the list panel (its collapsed state); the width is shared by all split panes. */
  panelKey: string;
  left: ReactNode;
  right: ReactNode;
  collapsed?: boolean;
  /** With it, a toggle at the bottom of the handle collapses and expands the list side. */
  onCollapsedChange?: (collapsed: boolean) => void;
}

function readStoredWidth(): string | null {
  try {
    return localStorage.getItem(SPLIT_STORAGE_KEY);
  } catch {
    return null;
  }
}

function storeWidth(width: number): void {
  try {
    localStorage.setItem(SPLIT_STORAGE_KEY, String(width));
  } catch {
    // Storage full or unavailable: the width lasts until the window reloads.
  }
}

function announceWidth(width: number): void {
  window.dispatchEvent(
    new CustomEvent<SplitWidthDetail>(SPLIT_WIDTH_EVENT, { detail: { key: SPLIT_PANEL_KEY, width } }),
  );
}

/**
 * A list side and a detail side with a handle between them. Dragging the
 * handle resizes the list side of every mounted split pane at once; the
 * width is stored when the drag ends.
 */
export function SplitPane({ panelKey, left, right, collapsed = false, onCollapsedChange }: SplitPaneProps) {
  const t = useI18n((s) => s.t);
  const [bounds] = useState<SplitBounds>(() => readSplitBounds(getComputedStyle(document.documentElement)));
  const [width, setWidth] = useState(() => startSplitWidth(readStoredWidth(), bounds));
  const widthRef = useRef(width);
  widthRef.current = width;
  const endDrag = useRef<(() => void) | null>(null);
  const paneRef = useRef<HTMLDivElement>(null);
  // The list side is held within the pane, whose detail side keeps its
  // least width: the window decides how wide the pane is.
  const [paneWidth, setPaneWidth] = useState(Number.POSITIVE_INFINITY);
  const shownMax = splitMaxIn(bounds, paneWidth);
  const shownMaxRef = useRef(shownMax);
  shownMaxRef.current = shownMax;
  useEffect(() => {
    const pane = paneRef.current;
    if (!pane || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setPaneWidth(entry.contentRect.width));
    observer.observe(pane);
    return () => observer.disconnect();
  }, []);

  useEffect(() => setWidth((w) => clampSplitWidth(w, bounds)), [bounds]);

  useEffect(() => {
    const onWidth = (event: Event) => {
      const detail = (event as CustomEvent<Partial<SplitWidthDetail>>).detail;
      if (detail?.key !== SPLIT_PANEL_KEY || typeof detail.width !== "number" || Number.isNaN(detail.width)) return;
      setWidth(clampSplitWidth(detail.width, bounds));
    };
    window.addEventListener(SPLIT_WIDTH_EVENT, onWidth);
    return () => window.removeEventListener(SPLIT_WIDTH_EVENT, onWidth);
  }, [bounds]);

  useEffect(() => () => endDrag.current?.(), []);

  const startDrag = useCallback(
    (event: MouseEvent) => {
      event.preventDefault();
      if (collapsed) return;
      const startX = event.clientX;
      // A drag stops where the shown width stops, so that what is stored is
      // what was shown.
      const dragBounds = { ...bounds, max: shownMaxRef.current };
      const startWidth = Math.min(widthRef.current, dragBounds.max);
      let last = startWidth;
      const root = document.documentElement;
      root.dataset.plxResizing = "true";
      const onMove = (move: globalThis.MouseEvent) => {
        last = clampSplitWidth(startWidth + move.clientX - startX, dragBounds);
        setWidth(last);
        announceWidth(last);
      };
      const finish = () => {
        document.removeEventListener("mousemove", onMove);
        document.removeEventListener("mouseup", finish);
        window.removeEventListener("blur", finish);
        delete root.dataset.plxResizing;
        endDrag.current = null;
        storeWidth(last);
        announceWidth(last);
      };
      document.addEventListener("mousemove", onMove);
      document.addEventListener("mouseup", finish);
      window.addEventListener("blur", finish);
      endDrag.current = finish;
    },
    [bounds, collapsed],
  );

  // The width goes on the list side as a plain property. A custom property
  // in the inline style of the whole pane made WebKit keep more memory each
  // time the page was shown again (about 160 KB a showing of the clipboard
  // page), though nothing of the page was kept.
  const listStyle: CSSProperties | undefined = collapsed ? undefined : { width: Math.min(width, shownMax) };
  const toggleLabel = t(collapsed ? "common.expandList" : "common.collapseList");
  return (
    <div ref={paneRef} className="plx-split-pane" data-collapsed={collapsed ? "true" : "false"} data-panel-key={panelKey}>
      <div className="plx-split-pane-left" style={listStyle} aria-hidden={collapsed ? true : undefined}>
        {collapsed ? null : left}
      </div>
      <div className="plx-split-resizer" onMouseDown={startDrag}>
        {onCollapsedChange ? (
          <button
            type="button"
            className="plx-split-boundary-toggle"
            title={toggleLabel}
            aria-label={toggleLabel}
            onMouseDown={(e) => e.stopPropagation()}
            onClick={() => onCollapsedChange(!collapsed)}
          >
            <Icon icon={collapsed ? PanelLeftOpen : PanelLeftClose} size="xs" />
          </button>
        ) : null}
      </div>
      <div className="plx-split-pane-right">{right}</div>
    </div>
  );
}
