import { useEffect, useRef } from "react";
import { isEditableTarget, reachesShortcuts } from "../services";

/**
 * A window key listener for the shortcuts of a detail pane, while `active`.
 * Keys that another handler took never reach `handle`, nor keys that a text
 * field keeps for itself (`reachesShortcuts`); `fromField` tells `handle`
 * that the key was pressed in a field, where only the shortcuts that make
 * sense there act. `handle` returns true when it acted (the key is then taken).
 */
export function useToolbarKeys(active: boolean, handle: (event: KeyboardEvent, fromField: boolean) => boolean): void {
  const latest = useRef(handle);
  latest.current = handle;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !reachesShortcuts(event)) return;
      if (latest.current(event, isEditableTarget(event.target))) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}
