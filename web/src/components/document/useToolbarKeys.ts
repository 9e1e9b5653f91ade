import { useEffect, useRef } from "react";
import { isEditableTarget } from "../services";

/**
 * A window key listener for the shortcuts of a detail pane, while `active`.
 * Keys that another handler took and keys typed into fields never reach
 * `handle`; `handle` returns true when it acted (the key is then taken).
 */
export function useToolbarKeys(active: boolean, handle: (event: KeyboardEvent) => boolean): void {
  const latest = useRef(handle);
  latest.current = handle;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isEditableTarget(event.target)) return;
      if (latest.current(event)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}
