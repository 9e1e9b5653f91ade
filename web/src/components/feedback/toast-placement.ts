// Where the toasts stand: in a stack at an edge of the window, never over a
// button that a dialog or a page is waiting to be pressed. The stack keeps to
// the bottom right corner and rises above such buttons; where it cannot, it
// tries the top right, then the left side.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type ToastCorner = "bottom-right" | "top-right" | "bottom-left" | "top-left";

export interface ToastPlace {
  corner: ToastCorner;
  /** The distance from the corner's edge beyond the window margin, in pixels. */
  offset: number;
}

/**
 * The buttons toasts keep clear of: the actions of the drop dialog and its
 * result card, the setup wizard's step buttons, every dialog's buttons, the
 * open document's toolbar (edit, save, delete), the note composer's send
 * button, every primary button, the dashboard's clickable cards and rows
 * (its counters, recent activity, the item to revisit, the getting-started
 * steps' buttons), anything marked `data-toast-guard`, and the control a
 * shown toast is about (`ToastOptions.concerns`).
 */
export const GUARDED_SELECTOR = [
  ".plx-drop-action",
  ".plx-drop-result",
  ".plx-setup-actions button",
  "[role='dialog'] button",
  ".plx-file-detail-actions button",
  ".plx-note-composer-send",
  ".plx-button-primary",
  ".plx-dashboard-stat",
  ".plx-dashboard-recent-row",
  ".plx-dashboard-review",
  ".plx-onboarding button",
  "[data-toast-guard]",
].join(", ");

/** The gap kept between the stack and a button it rises above. */
const GAP = 8;

const CORNERS: readonly ToastCorner[] = ["bottom-right", "top-right", "bottom-left", "top-left"];

/**
 * The place of a stack of `stack` size in a window of `view` size, `margin`
 * from its edges, that overlaps none of `guarded`; the bottom right corner
 * when there is none. A `current` place that is still clear is kept: a
 * stack moved to another corner plays its toasts' transitions again, and
 * their passing heights must not send it back.
 */
export function placeToastStack(
  stack: { width: number; height: number },
  view: { width: number; height: number },
  margin: number,
  guarded: readonly Box[],
  current?: ToastPlace,
): ToastPlace {
  if (current && isClear(current, stack, view, margin, guarded)) return current;
  for (const corner of CORNERS) {
    const [edge, side] = corner.split("-") as ["bottom" | "top", "right" | "left"];
    const left = side === "right" ? view.width - margin - stack.width : margin;
    const right = left + stack.width;
    const inColumn = guarded.filter((b) => b.right > left && b.left < right);
    const hits = (top: number, bottom: number) => inColumn.filter((b) => b.bottom > top && b.top < bottom);
    if (edge === "bottom") {
      // From the bottom up, each time above the highest button in the way.
      for (let bottom = view.height - margin; bottom - stack.height >= margin; ) {
        const inWay = hits(bottom - stack.height, bottom);
        if (inWay.length === 0) return { corner, offset: view.height - margin - bottom };
        bottom = Math.min(...inWay.map((b) => b.top)) - GAP;
      }
    } else {
      for (let top = margin; top + stack.height <= view.height - margin; ) {
        const inWay = hits(top, top + stack.height);
        if (inWay.length === 0) return { corner, offset: top - margin };
        top = Math.max(...inWay.map((b) => b.bottom)) + GAP;
      }
    }
  }
  return { corner: "bottom-right", offset: 0 };
}

function isClear(
  place: ToastPlace,
  stack: { width: number; height: number },
  view: { width: number; height: number },
  margin: number,
  guarded: readonly Box[],
): boolean {
  const [edge, side] = place.corner.split("-") as ["bottom" | "top", "right" | "left"];
  const left = side === "right" ? view.width - margin - stack.width : margin;
  const top = edge === "bottom" ? view.height - margin - place.offset - stack.height : margin + place.offset;
  const box = { left, top, right: left + stack.width, bottom: top + stack.height };
  if (box.top < margin || box.bottom > view.height - margin) return false;
  return guarded.every((b) => !(b.right > box.left && b.left < box.right && b.bottom > box.top && b.top < box.bottom));
}
