// Previous and next through a list, loading the next page when the user
// steps past the last loaded row.

export interface ListNavigationInput<T> {
  items: readonly T[];
  selectedKey: string | null | undefined;
  keyOf: (item: T) => string;
  open: (item: T) => void;
  hasMore?: boolean;
  loadingMore?: boolean;
  loadMore?: () => unknown;
  /** With nothing selected, previous opens the last row and next the first. */
  selectFromEmpty?: boolean;
}

/**
 * Holds the one piece of state previous/next needs: the position wanted after
 * a load-more. Call `settle` whenever the rows or the loading flags change.
 */
export class ListNavigator<T> {
  private pending: number | null = null;

  get pendingIndex(): number | null {
    return this.pending;
  }

  reset(): void {
    this.pending = null;
  }

  previous(input: ListNavigationInput<T>): void {
    const { items } = input;
    if (items.length === 0) return;
    if (input.selectedKey == null) {
      if (input.selectFromEmpty) input.open(items[items.length - 1]);
      return;
    }
    const index = this.indexOf(input);
    if (index > 0) input.open(items[index - 1]);
  }

  next(input: ListNavigationInput<T>): void {
    const { items } = input;
    if (items.length === 0) return;
    if (input.selectedKey == null) {
      if (input.selectFromEmpty) input.open(items[0]);
      return;
    }
    const index = this.indexOf(input);
    if (index === -1) return;
    if (index < items.length - 1) {
      input.open(items[index + 1]);
    } else if (input.hasMore && !input.loadingMore && input.loadMore) {
      this.pending = index + 1;
      void input.loadMore();
    }
  }

  settle(input: ListNavigationInput<T>): void {
    if (this.pending === null) return;
    if (input.items.length > this.pending) {
      const item = input.items[this.pending];
      this.pending = null;
      input.open(item);
    } else if (!input.hasMore && !input.loadingMore) {
      this.pending = null;
    }
  }

  private indexOf(input: ListNavigationInput<T>): number {
    return input.items.findIndex((item) => input.keyOf(item) === input.selectedKey);
  }
}
