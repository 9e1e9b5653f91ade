import { useLayoutEffect, useRef, useState, type RefObject } from "react";

/** The title keeps at least this many pixels before the toolbar folds buttons into its More menu. */
export const MIN_TITLE_WIDTH = 120;

/** Whether the element or one inside it shows less than its text (cut with an ellipsis). */
function isCut(element: Element): boolean {
  return element.scrollWidth > element.clientWidth + 1 || Array.from(element.children).some(isCut);
}

/**
 * Whether a detail toolbar folds its page buttons into the More menu: when
 * showing them would cut the title to less than `MIN_TITLE_WIDTH` pixels,
 * or push buttons out of the bar. Unfolds once the width the buttons took
 * fits again, so the bar does not flip at one width. Measured after every
 * rendering and whenever the bar changes size.
 */
export function useToolbarFold(title: RefObject<HTMLElement | null>, actions: RefObject<HTMLElement | null>): boolean {
  const [folded, setFolded] = useState(false);
  const foldedRef = useRef(false);
  // The buttons' width while shown whole.
  const wholeWidth = useRef(0);

  useLayoutEffect(() => {
    const titleEl = title.current;
    const actionsEl = actions.current;
    const bar = titleEl?.parentElement?.closest(".plx-file-detail-toolbar") ?? titleEl?.parentElement;
    if (!titleEl || !actionsEl || !bar) return;
    const measure = () => {
      // A hidden page's bar has no width to measure.
      if (bar.clientWidth === 0) return;
      const room = titleEl.getBoundingClientRect().width;
      const shown = actionsEl.getBoundingClientRect().width;
      let next: boolean;
      if (!foldedRef.current) {
        wholeWidth.current = shown;
        // A short title that is shown whole needs no more room.
        next = (room < MIN_TITLE_WIDTH && isCut(titleEl)) || bar.scrollWidth > bar.clientWidth + 1;
      } else {
        next = room - (wholeWidth.current - shown) < MIN_TITLE_WIDTH;
      }
      if (next !== foldedRef.current) {
        foldedRef.current = next;
        setFolded(next);
      }
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(bar);
    return () => observer.disconnect();
  });
  return folded;
}
