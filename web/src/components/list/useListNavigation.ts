import { useCallback, useEffect, useRef, useState } from "react";
import { ListNavigator, type ListNavigationInput } from "./list-navigation";

export interface ListNavigation {
  previous: () => void;
  next: () => void;
  /** Forgets a row wanted after a load-more (call it when the list's filter changes). */
  resetPendingNavigation: () => void;
}

/**
 * Previous and next over the rows of a list. Past the last loaded row, next
 * loads more and opens the first new row when it arrives.
 * `selectFromEmpty` defaults to true here; `useFileListNavigation` (rows keyed
 * by path) defaults it to false.
 */
export function useListNavigation<T>(input: ListNavigationInput<T>): ListNavigation {
  const [navigator] = useState(() => new ListNavigator<T>());
  const latest = useRef(input);
  latest.current = { ...input, selectFromEmpty: input.selectFromEmpty ?? true };

  useEffect(() => {
    navigator.settle(latest.current);
  }, [navigator, input.items, input.hasMore, input.loadingMore]);

  return {
    previous: useCallback(() => navigator.previous(latest.current), [navigator]),
    next: useCallback(() => navigator.next(latest.current), [navigator]),
    resetPendingNavigation: useCallback(() => navigator.reset(), [navigator]),
  };
}

export interface FileListNavigationInput<T extends { path: string }>
  extends Omit<ListNavigationInput<T>, "keyOf" | "open"> {
  /** The page's open-file operation. */
  openFile: (path: string) => unknown;
}

/** `useListNavigation` over `NoteEntry` rows: keyed by `path`, opened with the page's open file. */
export function useFileListNavigation<T extends { path: string }>(input: FileListNavigationInput<T>): ListNavigation {
  const { openFile, selectFromEmpty = false, ...rest } = input;
  return useListNavigation<T>({
    ...rest,
    selectFromEmpty,
    keyOf: (entry) => entry.path,
    open: (entry) => void openFile(entry.path),
  });
}
