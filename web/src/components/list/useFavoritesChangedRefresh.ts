import { useEffect, useRef } from "react";
import { listen } from "../../bridge";
import { createFolderDebouncer, FILES_CHANGED_DEBOUNCE_MS } from "./files-changed";

/**
 * Calls `refresh` once, 120 ms after the last `favorites-changed` event or
 * `files-changed` event for the folder "favorites", while `active`. The
 * latest `refresh` given is the one used; a pending call is dropped when
 * `active` turns false.
 */
export function useFavoritesChangedRefresh(refresh: () => void, active = true): void {
  const latest = useRef(refresh);
  latest.current = refresh;

  useEffect(() => {
    if (!active) return;
    const debouncer = createFolderDebouncer({ folders: [""], debounceMs: FILES_CHANGED_DEBOUNCE_MS, run: () => latest.current() });
    const stops: Array<() => Promise<void>> = [];
    let stopped = false;
    const keep = (stop: () => Promise<void>) => (stopped ? void stop() : stops.push(stop));
    listen("favorites-changed", () => debouncer.handle({ folder: "" })).then(keep, console.error);
    listen("files-changed", (e) => {
      if (e.payload?.folder === "favorites") debouncer.handle({ folder: "" });
    }).then(keep, console.error);
    return () => {
      stopped = true;
      debouncer.cancel();
      for (const stop of stops) void stop();
    };
  }, [active]);
}
