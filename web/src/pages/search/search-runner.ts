// Searches numbered in the order they start: only the answer of the newest
// one counts, and "searching" lasts until that answer is in.
import type { SearchResult } from "../../bridge";

export interface SearchRunnerHandlers {
  search: (query: string) => Promise<SearchResult[]>;
  onSearching: (searching: boolean) => void;
  onResults: (results: SearchResult[], query: string) => void;
  onError: (error: unknown, query: string) => void;
}

export interface SearchRunner {
  run: (query: string) => Promise<void>;
}

export function createSearchRunner(handlers: () => SearchRunnerHandlers): SearchRunner {
  let latest = 0;
  return {
    async run(query) {
      const mine = ++latest;
      const h = handlers();
      h.onSearching(true);
      try {
        const results = await h.search(query);
        if (mine === latest) handlers().onResults(results, query);
      } catch (error) {
        if (mine === latest) handlers().onError(error, query);
      } finally {
        if (mine === latest) handlers().onSearching(false);
      }
    },
  };
}
