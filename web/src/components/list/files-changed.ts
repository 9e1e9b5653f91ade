// The reaction of a list to `files-changed`: a burst of events for the
// watched folders gives one refresh, `debounceMs` after the last of them.

export const FILES_CHANGED_DEBOUNCE_MS = 120;

export interface FilesChangedPayload {
  folder: string;
}

export interface FolderDebouncerOptions {
  folders: readonly string[];
  /** Reads the latest callback at the moment it runs. */
  run: () => void;
  debounceMs?: number;
  shouldIgnore?: (payload: FilesChangedPayload) => boolean;
  setTimer?: (callback: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export interface FolderDebouncer {
  /** Feeds one event's payload. */
  handle(payload: FilesChangedPayload | null | undefined): void;
  /** Drops a pending refresh. */
  cancel(): void;
}

/** True when an event for `folder` concerns one of `folders` ("notes/scratch" matches "notes"). */
export function folderMatches(folder: unknown, folders: readonly string[]): boolean {
  return typeof folder === "string" && folders.some((watched) => folder.startsWith(watched));
}

export function createFolderDebouncer(options: FolderDebouncerOptions): FolderDebouncer {
  const {
    folders,
    run,
    debounceMs = FILES_CHANGED_DEBOUNCE_MS,
    shouldIgnore,
    setTimer = (callback, ms) => setTimeout(callback, ms),
    clearTimer = (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  } = options;
  let timer: unknown = null;
  const cancel = () => {
    if (timer !== null) clearTimer(timer);
    timer = null;
  };
  return {
    handle(payload) {
      if (!payload || !folderMatches(payload.folder, folders)) return;
      if (shouldIgnore?.(payload)) return;
      if (debounceMs <= 0) {
        run();
        return;
      }
      cancel();
      timer = setTimer(() => {
        timer = null;
        run();
      }, debounceMs);
    },
    cancel,
  };
}
