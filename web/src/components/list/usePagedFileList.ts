import { useCallback, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { PAGE_SIZE, PagedList, type LoadPage, type Page, type PagedListState } from "./paged-list";

export interface PagedFileListOptions<T> {
  /** Reads one page; a new function (a tab or filter switch) empties the list at once. */
  loadPage: LoadPage<T>;
  pageSize?: number;
  preventConcurrentLoads?: boolean;
  onPageLoaded?: (page: Page<T>, reset: boolean) => void;
}

export interface PagedFileList<T> extends PagedListState<T> {
  /** Loads the first page again (reset, the default) or the next one. */
  loadFiles: (reset?: boolean) => Promise<void>;
  loadMore: () => Promise<void>;
  /** Give as `ref` of each row (FileListItem's `rowRef`), keyed by the row's path. */
  registerRow: (key: string, element: HTMLElement | null) => void;
  /** Scrolls a row into view 50 ms later (the row may just be rendering). */
  scrollRowIntoView: (key: string) => void;
}

/**
 * A paged list of repository files (`NoteEntry` rows keyed by `path`) with
 * "Load more". Pair it with `LoadMoreSentinel` at the end of the list.
 */
export function usePagedFileList<T extends { path: string }>(options: PagedFileListOptions<T>): PagedFileList<T> {
  const [list] = useState(() => new PagedList<T>({ ...options, keyOf: (entry) => entry.path }));
  const source = useRef(options.loadPage);
  list.options = { ...list.options, ...options, pageSize: options.pageSize ?? PAGE_SIZE };

  // Before the screen updates, so the old source's rows never show under the new one.
  useLayoutEffect(() => {
    if (source.current === options.loadPage) return;
    source.current = options.loadPage;
    list.changeSource(options.loadPage);
  }, [list, options.loadPage]);

  const state = useSyncExternalStore(list.subscribe, () => list.state);
  const rows = useRef(new Map<string, HTMLElement>());

  const registerRow = useCallback((key: string, element: HTMLElement | null) => {
    if (element) rows.current.set(key, element);
    else rows.current.delete(key);
  }, []);
  const scrollRowIntoView = useCallback((key: string) => {
    setTimeout(() => rows.current.get(key)?.scrollIntoView({ block: "nearest", behavior: "smooth" }), 50);
  }, []);
  const loadFiles = useCallback((reset = true) => list.load(reset), [list]);
  const loadMore = useCallback(() => list.loadMore(), [list]);

  return { ...state, loadFiles, loadMore, registerRow, scrollRowIntoView };
}
