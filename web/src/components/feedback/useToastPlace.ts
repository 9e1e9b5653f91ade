import { useNotifications } from "@mantine/notifications";
import { useEffect, useState } from "react";
import { concernedControls } from "../toast";
import { GUARDED_SELECTOR, placeToastStack, type ToastPlace } from "./toast-placement";

/** The class of the toast stack's container, one per corner. */
export const TOAST_STACK_CLASS = "plx-toasts";
// The component library's window margin of its toast stacks (its "md" spacing).
const MARGIN_PX = 16;

const START: ToastPlace = { corner: "bottom-right", offset: 0 };

/**
 * The place of the toast stack, measured again while toasts are shown:
 * when one comes or goes, the window changes size, something scrolls, or
 * the page changes (a dialog opens, a step of the wizard shows its
 * buttons).
 */
export function useToastPlace(): ToastPlace {
  const shown = useNotifications().notifications.length;
  const [place, setPlace] = useState(START);

  useEffect(() => {
    if (shown === 0) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      // The tallest stack: while the toasts move to another corner, the one
      // they leave and the one they enter both hold some.
      const stack = [...document.querySelectorAll(`.${TOAST_STACK_CLASS}`)]
        .map((element) => element.getBoundingClientRect())
        .reduce<DOMRect | null>((tallest, box) => (box.height > (tallest?.height ?? 0) ? box : tallest), null);
      if (!stack) return;
      const guarded = [...document.querySelectorAll(GUARDED_SELECTOR), ...concernedControls()]
        .filter((element) => !element.closest(`.${TOAST_STACK_CLASS}`))
        .map((element) => element.getBoundingClientRect())
        .filter((box) => box.width > 0 && box.height > 0);
      setPlace((previous) => {
        const next = placeToastStack(stack, { width: window.innerWidth, height: window.innerHeight }, MARGIN_PX, guarded, previous);
        return previous.corner === next.corner && Math.abs(previous.offset - next.offset) < 1 ? previous : next;
      });
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    schedule();
    const observer = new MutationObserver(schedule);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["class", "style", "hidden", "data-step"] });
    // A toast grows to its height in a transition, after the last change of
    // its attributes: the stack's own size tells when it has.
    const sizes = new ResizeObserver(schedule);
    for (const stack of document.querySelectorAll(`.${TOAST_STACK_CLASS}`)) sizes.observe(stack);
    window.addEventListener("resize", schedule);
    document.addEventListener("scroll", schedule, true);
    document.addEventListener("transitionend", schedule, true);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
      sizes.disconnect();
      window.removeEventListener("resize", schedule);
      document.removeEventListener("scroll", schedule, true);
      document.removeEventListener("transitionend", schedule, true);
    };
  }, [shown]);
  return place;
}
