import { useFolderDebouncer } from "./useFilesChangedRefresh";
import { useShellEvent } from "./useShellEvent";

/**
 * Calls `refresh` once, 120 ms after the last `favorites-changed` event or
 * `files-changed` event for the folder "favorites", while `active`. The
 * latest `refresh` given is the one used; a pending call is dropped when
 * `active` turns false.
 */
export function useFavoritesChangedRefresh(refresh: () => void, active = true): void {
  const debouncer = useFolderDebouncer([""], refresh, { active });
  useShellEvent("favorites-changed", () => debouncer.current?.handle({ folder: "" }), active);
  useShellEvent("files-changed", (payload) => {
    if (payload?.folder === "favorites") debouncer.current?.handle({ folder: "" });
  }, active);
}
