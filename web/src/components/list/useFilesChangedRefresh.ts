import { useEffect, useRef, type RefObject } from "react";
import { createFolderDebouncer, FILES_CHANGED_DEBOUNCE_MS, folderMatches, type FilesChangedPayload, type FolderDebouncer } from "./files-changed";
import { useShellEvent } from "./useShellEvent";

export interface FilesChangedRefreshOptions {
  /** Listen only while true (the page is shown). */
  active?: boolean;
  debounceMs?: number;
  shouldIgnore?: (payload: FilesChangedPayload) => boolean;
}

/**
 * A folder debouncer that lives while `active` (a pending run is dropped when
 * it turns false) and calls the latest `run` and `shouldIgnore` given.
 */
export function useFolderDebouncer(
  folders: readonly string[],
  run: () => void,
  { active = true, debounceMs = FILES_CHANGED_DEBOUNCE_MS, shouldIgnore }: FilesChangedRefreshOptions = {},
): RefObject<FolderDebouncer | null> {
  const latest = useRef({ run, shouldIgnore });
  latest.current = { run, shouldIgnore };
  const folderKey = folders.join("\n");
  const debouncer = useRef<FolderDebouncer | null>(null);

  useEffect(() => {
    if (!active) return;
    const current = createFolderDebouncer({
      folders: folderKey.split("\n"),
      debounceMs,
      run: () => latest.current.run(),
      shouldIgnore: (payload) => latest.current.shouldIgnore?.(payload) ?? false,
    });
    debouncer.current = current;
    return () => {
      current.cancel();
      if (debouncer.current === current) debouncer.current = null;
    };
  }, [active, folderKey, debounceMs]);
  return debouncer;
}

/**
 * Calls `refresh` once, `debounceMs` (120) after the last `files-changed`
 * event whose folder starts with one of `folders`, while `active`. The latest
 * `refresh` and `shouldIgnore` given are the ones used. A clip that the
 * clipboard watcher saved is announced by `clipboard-saved` alone (the file
 * watcher does not echo it), so that event counts as a change of "clips".
 */
export function useFilesChangedRefresh(folders: readonly string[], refresh: () => void, options: FilesChangedRefreshOptions = {}): void {
  const listening = (options.active ?? true) && folders.join("") !== "";
  const debouncer = useFolderDebouncer(folders, refresh, { ...options, active: listening });
  useShellEvent("files-changed", (payload) => debouncer.current?.handle(payload), listening);
  useShellEvent("clipboard-saved", () => debouncer.current?.handle(CLIPS_CHANGED), listening && folderMatches(CLIPS_CHANGED.folder, folders));
}

const CLIPS_CHANGED: FilesChangedPayload = { folder: "clips" };
