import { useEffect, useRef } from "react";
import { listen } from "../../bridge";
import { createFolderDebouncer, FILES_CHANGED_DEBOUNCE_MS, type FilesChangedPayload } from "./files-changed";

export interface FilesChangedRefreshOptions {
  /** Listen only while true (the page is shown). */
  active?: boolean;
  debounceMs?: number;
  shouldIgnore?: (payload: FilesChangedPayload) => boolean;
}

/**
 * Calls `refresh` once, `debounceMs` (120) after the last `files-changed`
 * event whose folder starts with one of `folders`, while `active`. The latest
 * `refresh` and `shouldIgnore` given are the ones used.
 */
export function useFilesChangedRefresh(
  folders: readonly string[],
  refresh: () => void,
  { active = true, debounceMs = FILES_CHANGED_DEBOUNCE_MS, shouldIgnore }: FilesChangedRefreshOptions = {},
): void {
  const latest = useRef({ refresh, shouldIgnore });
  latest.current = { refresh, shouldIgnore };
  const folderKey = folders.join("\n");

  useEffect(() => {
    if (!active || folderKey === "") return;
    const debouncer = createFolderDebouncer({
      folders: folderKey.split("\n"),
      debounceMs,
      run: () => latest.current.refresh(),
      shouldIgnore: (payload) => latest.current.shouldIgnore?.(payload) ?? false,
    });
    let stopped = false;
    let unlisten: (() => Promise<void>) | null = null;
    listen("files-changed", (event) => debouncer.handle(event.payload)).then(
      (stop) => {
        if (stopped) void stop();
        else unlisten = stop;
      },
      (error) => console.error("Listening to files-changed failed:", error),
    );
    return () => {
      stopped = true;
      debouncer.cancel();
      void unlisten?.();
    };
  }, [active, folderKey, debounceMs]);
}
