import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { invoke, type NoteEntry } from "../../bridge";
import { useFolderDebouncer, useShellEvent } from "../../components";
import { appendClipPage, applyGathered, CLIP_PAGE, CLIPS_REFRESH_DELAY_MS, gatherClips, type ClipFilter } from "./clip-list";

export interface ClipLoadOptions {
  /**
   * A refresh: as many rows as shown plus 10 read (room for clips that came
   * in), the rows shown kept, the row at the top of the view kept in place,
   * no loading text.
   */
  keepPosition?: boolean;
}

export interface ClipHistory {
  rows: NoteEntry[];
  /** The loading text stands in place of the rows. */
  loading: boolean;
  loadingMore: boolean;
  hasMore: boolean;
  /** The number of clips of the filter, once an answer came. */
  total: number | null;
  load: (options?: ClipLoadOptions) => Promise<void>;
  loadMore: () => Promise<void>;
  /** Clips deleted on this page: their rows go and never come back from a late answer. */
  forget: (paths: readonly string[]) => void;
  registerRow: (path: string, element: HTMLElement | null) => void;
  scrollRowIntoView: (path: string) => void;
  scrollToTop: () => void;
  bodyRef: RefObject<HTMLDivElement | null>;
}

interface Anchor {
  path: string | null;
  offset: number;
  scrollTop: number;
}

/**
 * The clipboard history of one filter, newest first. Only the latest load's
 * answer is shown; a failed load keeps the rows.
 */
export function useClipHistory(filter: ClipFilter): ClipHistory {
  const [state, setState] = useState({ rows: [] as NoteEntry[], loading: true, loadingMore: false, hasMore: false, total: null as number | null });
  const current = useRef(state);
  const deleted = useRef(new Set<string>());
  const request = useRef(0);
  const rowElements = useRef(new Map<string, HTMLElement>());
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const filterRef = useRef(filter);
  filterRef.current = filter;

  const update = useCallback((patch: Partial<typeof state>) => {
    current.current = { ...current.current, ...patch };
    setState(current.current);
  }, []);

  const loadPage = useCallback(
    (offset: number, limit: number) => invoke("list_files_page", { folder: "clips", offset, limit, clipKind: filterRef.current }),
    [],
  );

  // The first row whose bottom lies below the top of the list's view.
  const noteAnchor = (): Anchor | null => {
    const body = bodyRef.current;
    if (!body) return null;
    const top = body.getBoundingClientRect().top;
    for (const row of current.current.rows) {
      const rect = rowElements.current.get(row.path)?.getBoundingClientRect();
      if (rect && rect.bottom > top + 1) return { path: row.path, offset: rect.top - top, scrollTop: body.scrollTop };
    }
    return { path: null, offset: 0, scrollTop: body.scrollTop };
  };

  // A refresh that changed the rows puts the anchor row back where it was
  // once the new rows are laid out, before the window is painted.
  const pendingAnchor = useRef<Anchor | null>(null);
  useLayoutEffect(() => {
    const anchor = pendingAnchor.current;
    const body = bodyRef.current;
    pendingAnchor.current = null;
    if (!anchor || !body) return;
    const row = anchor.path ? rowElements.current.get(anchor.path) : undefined;
    if (row) body.scrollTop += row.getBoundingClientRect().top - body.getBoundingClientRect().top - anchor.offset;
    else body.scrollTop = anchor.scrollTop;
  }, [state.rows]);

  const read = async (keepPosition: boolean) => {
    const mine = ++request.current;
    const shown = current.current.rows;
    const anchor = keepPosition ? noteAnchor() : null;
    if (!keepPosition || shown.length === 0) update({ loading: true, loadingMore: false });
    else update({ loadingMore: false });
    try {
      const wanted = keepPosition ? shown.length + CLIP_PAGE : CLIP_PAGE;
      const gathered = await gatherClips(loadPage, { wanted, anchorPath: anchor?.path ?? null });
      if (mine !== request.current) return;
      const loaded = applyGathered(current.current.rows, gathered, deleted.current, keepPosition);
      if (anchor && loaded.rows !== current.current.rows) pendingAnchor.current = anchor;
      update({ ...loaded, loading: false });
    } catch (error) {
      console.error("Loading the clipboard history failed:", error);
      if (mine === request.current) update({ loading: false });
    }
  };

  // The running refresh that keeps the position: it shows nothing, and a
  // page of more asked for meanwhile waits for it, where it used to take its
  // place and drop the clips the refresh brought.
  const refreshing = useRef<Promise<void> | null>(null);

  const load = useCallback(({ keepPosition = false }: ClipLoadOptions = {}) => {
    const work = read(keepPosition);
    if (keepPosition) {
      refreshing.current = work;
      void work.finally(() => {
        if (refreshing.current === work) refreshing.current = null;
      });
    }
    return work;
  }, []);

  const loadMore = useCallback(async () => {
    while (refreshing.current) await refreshing.current;
    const now = current.current;
    if (now.loading || now.loadingMore || !now.hasMore) return;
    const mine = ++request.current;
    update({ loadingMore: true });
    try {
      const page = await loadPage(now.rows.length, CLIP_PAGE);
      if (mine !== request.current) return;
      update({ ...appendClipPage(current.current.rows, page, deleted.current), loadingMore: false });
    } catch (error) {
      console.error("Loading more clips failed:", error);
      if (mine === request.current) update({ loadingMore: false });
    }
  }, []);

  const forget = useCallback((paths: readonly string[]) => {
    const gone = new Set(paths);
    for (const path of paths) deleted.current.add(path);
    const { rows, total } = current.current;
    const kept = rows.filter((row) => !gone.has(row.path));
    update({ rows: kept, total: total === null ? null : Math.max(0, total - paths.length) });
  }, []);

  const registerRow = useCallback((path: string, element: HTMLElement | null) => {
    if (element) rowElements.current.set(path, element);
    else rowElements.current.delete(path);
  }, []);

  const scrollRowIntoView = useCallback((path: string) => {
    setTimeout(() => rowElements.current.get(path)?.scrollIntoView({ block: "nearest" }), 50);
  }, []);

  const scrollToTop = useCallback(() => {
    if (bodyRef.current) bodyRef.current.scrollTop = 0;
  }, []);

  return { ...state, load, loadMore, forget, registerRow, scrollRowIntoView, scrollToTop, bodyRef };
}

/**
 * Reads the history again, keeping the row at the top of the view in place,
 * after the announcements of changed clips (`clipboard-saved` from the
 * clipboard watcher, `files-changed` for the clips), when the page is shown
 * again and when the window gets the focus, all through one debounce so that
 * a clip announced twice is read once. Returns that refresh, for the page's
 * own changes.
 */
export function useClipsRefresh(history: Pick<ClipHistory, "load">, active: boolean): () => void {
  const refreshRows = () => void history.load({ keepPosition: true });
  const changes = useFolderDebouncer(["clips"], refreshRows, { active, debounceMs: CLIPS_REFRESH_DELAY_MS });
  const announce = () => changes.current?.handle({ folder: "clips" });
  useShellEvent("files-changed", (payload) => changes.current?.handle(payload), active);
  useShellEvent("clipboard-saved", announce, active);

  const wasActive = useRef(active);
  useEffect(() => {
    if (active && !wasActive.current) announce();
    wasActive.current = active;
    if (!active) return;
    window.addEventListener("focus", announce);
    return () => window.removeEventListener("focus", announce);
  }, [active]);
  return refreshRows;
}
