// A list filled page by page from the desktop side. Answers of loads that a
// newer load or a change of the list's source superseded are dropped.

export const PAGE_SIZE = 10;

/** One page as `list_files_page` answers it. */
export interface Page<T> {
  entries: T[];
  total: number;
  offset: number;
  limit: number;
  has_more: boolean;
}

export type LoadPage<T> = (offset: number, limit: number) => Promise<Page<T>>;

export interface PagedListState<T> {
  files: T[];
  loading: boolean;
  loadingMore: boolean;
  hasMore: boolean;
  totalFiles: number;
}

export interface PagedListOptions<T> {
  loadPage: LoadPage<T>;
  pageSize?: number;
  /** A load asked for while one runs joins the running one instead of starting another. */
  preventConcurrentLoads?: boolean;
  onPageLoaded?: (page: Page<T>, reset: boolean) => void;
  /** The key of a row; rows of a later page whose key is already listed are skipped. */
  keyOf?: (entry: T) => string;
}

const EMPTY = { files: [], loading: true, loadingMore: false, hasMore: false, totalFiles: 0 };

export class PagedList<T> {
  private current: PagedListState<T> = EMPTY;
  private generation = 0;
  private request = 0;
  private running: Promise<void> | null = null;
  private readonly listeners = new Set<() => void>();

  /** Read at every call, so the owner may replace them between renderings. */
  options: PagedListOptions<T>;

  constructor(options: PagedListOptions<T>) {
    this.options = options;
  }

  get state(): PagedListState<T> {
    return this.current;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The list's source changed (a tab or filter switch): empty at once and forget running loads. */
  changeSource(loadPage: LoadPage<T>): void {
    this.options = { ...this.options, loadPage };
    this.generation++;
    this.running = null;
    this.set(EMPTY);
  }

  /** Loads the first page (reset) or the page after the rows shown. */
  load(reset = true): Promise<void> {
    if (this.options.preventConcurrentLoads && this.running) return this.running;
    // A later page read while the first one is being replaced would continue
    // rows that are about to go.
    if (!reset && this.current.loading && this.running) return this.running;
    const request = ++this.request;
    const generation = this.generation;
    const isCurrent = () => request === this.request && generation === this.generation;
    const { loadPage, pageSize = PAGE_SIZE, keyOf } = this.options;
    const offset = reset ? 0 : this.current.files.length;
    // A reset supersedes a running load-more, whose flag would otherwise stay set.
    this.set(reset ? { ...this.current, loading: true, loadingMore: false } : { ...this.current, loadingMore: true });

    const work = (async () => {
      try {
        const page = await loadPage(offset, pageSize);
        if (!isCurrent()) return;
        let files = page.entries;
        if (!reset) {
          const listed = keyOf ? new Set(this.current.files.map(keyOf)) : null;
          const fresh = listed ? page.entries.filter((entry) => !listed.has(keyOf!(entry))) : page.entries;
          files = [...this.current.files, ...fresh];
        }
        this.set({ ...this.current, files, hasMore: page.has_more, totalFiles: page.total });
        this.options.onPageLoaded?.(page, reset);
      } catch (error) {
        console.error("Loading a list page failed:", error);
      } finally {
        if (isCurrent()) {
          this.set(reset ? { ...this.current, loading: false } : { ...this.current, loadingMore: false });
          this.running = null;
        }
      }
    })();
    this.running = work;
    return work;
  }

  loadMore(): Promise<void> {
    return this.load(false);
  }

  private set(next: PagedListState<T>): void {
    this.current = next;
    for (const listener of this.listeners) listener();
  }
}

/**
 * After deleting the entry at `index` of `count` loaded entries: the position
 * to open in the list that remains, or null when none is to be opened (the
 * list is empty, or the entry was not among the loaded ones).
 */
export function neighbourAfterDelete(index: number, count: number): number | null {
  if (index < 0 || count <= 1) return null;
  return Math.min(index, count - 2);
}
