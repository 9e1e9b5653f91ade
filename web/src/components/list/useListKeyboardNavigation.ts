import { useEffect, useRef } from "react";
import { isEditableTarget } from "../services";

export interface ListKeyboardNavigationOptions {
  /** Listen only while true (the page is shown). */
  active?: boolean;
  disabled?: boolean;
  previous: () => void;
  next: () => void;
  /** Enter opens (only where the page gives it). */
  onEnter?: () => void;
  /** Lets a key typed into a field through (the notes composer while empty). */
  allowFromEditable?: (event: KeyboardEvent) => boolean;
}

/** ArrowUp, ArrowDown (and Enter when given) move through a list, except while typing. */
export function useListKeyboardNavigation(options: ListKeyboardNavigationOptions): void {
  const latest = useRef(options);
  latest.current = options;
  const { active = true, disabled = false } = options;

  useEffect(() => {
    if (!active || disabled) return;
    const onKey = (event: KeyboardEvent) => {
      const { previous, next, onEnter, allowFromEditable } = latest.current;
      if (event.defaultPrevented) return;
      const action =
        event.key === "ArrowUp" ? previous : event.key === "ArrowDown" ? next : event.key === "Enter" ? onEnter : undefined;
      if (!action) return;
      const target = event.target as Element | null;
      if (event.key === "Enter" && target?.closest?.("button, a")) return;
      if (isEditableTarget(target) && !allowFromEditable?.(event)) return;
      event.preventDefault();
      action();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active, disabled]);
}
