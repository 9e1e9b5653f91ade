import { describe, expect, it, vi } from "vitest";
import { PagedList, type Page } from "./paged-list";

interface Row {
  path: string;
}

// Each call to the loader waits until the test answers it.
function scriptedLoader() {
  const calls: Array<{ offset: number; limit: number; answer: (rows: string[], total: number) => void; fail: () => void }> = [];
  const loadPage = (offset: number, limit: number) =>
    new Promise<Page<Row>>((resolve, reject) => {
      calls.push({
        offset,
        limit,
        answer: (rows, total) =>
          resolve({ entries: rows.map((path) => ({ path })), total, offset, limit, has_more: offset + limit < total }),
        fail: () => reject("boom"),
      });
    });
  return { loadPage, calls };
}

const paths = (list: PagedList<Row>) => list.state.files.map((f) => f.path);
const rows = (from: number, n: number) => Array.from({ length: n }, (_, i) => `r${from + i}`);

describe("PagedList", () => {
  it("loads the first page, appends later ones and shrinks back on a reset", async () => {
    const { loadPage, calls } = scriptedLoader();
    const list = new PagedList<Row>({ loadPage, keyOf: (r) => r.path });
    expect(list.state.loading).toBe(true);

    let done = list.load();
    calls[0].answer(rows(0, 10), 35);
    await done;
    for (let page = 1; page <= 2; page++) {
      done = list.loadMore();
      expect(list.state.loadingMore).toBe(true);
      calls[page].answer(rows(page * 10, 10), 35);
      await done;
    }
    expect(calls.map((c) => [c.offset, c.limit])).toEqual([[0, 10], [10, 10], [20, 10]]);
    expect(list.state).toMatchObject({ loading: false, loadingMore: false, hasMore: true, totalFiles: 35 });
    expect(paths(list)).toHaveLength(30);

    done = list.load();
    calls[3].answer(rows(0, 10), 35);
    await done;
    expect(paths(list)).toEqual(rows(0, 10));
  });

  it("skips rows of a later page that are already listed", async () => {
    const { loadPage, calls } = scriptedLoader();
    const list = new PagedList<Row>({ loadPage, keyOf: (r) => r.path });
    let done = list.load();
    calls[0].answer(["new", "a", "b"], 5);
    await done;
    done = list.loadMore();
    calls[1].answer(["b", "c"], 5);
    await done;
    expect(paths(list)).toEqual(["new", "a", "b", "c"]);
  });

  it("drops the answer of a source that changed meanwhile", async () => {
    const { loadPage, calls } = scriptedLoader();
    const list = new PagedList<Row>({ loadPage });
    const old = list.load();
    list.changeSource(loadPage);
    expect(list.state).toEqual({ files: [], loading: true, loadingMore: false, hasMore: false, totalFiles: 0 });
    const fresh = list.load();
    calls[1].answer(["scratch"], 1);
    await fresh;
    calls[0].answer(["manual"], 1);
    await old;
    expect(paths(list)).toEqual(["scratch"]);
    expect(list.state.loading).toBe(false);
  });

  it("drops an older load's answer that comes last", async () => {
    const { loadPage, calls } = scriptedLoader();
    const onPageLoaded = vi.fn();
    const list = new PagedList<Row>({ loadPage, onPageLoaded });
    const first = list.load();
    const second = list.load();
    calls[1].answer(["new"], 1);
    calls[0].answer(["old"], 1);
    await Promise.all([first, second]);
    expect(paths(list)).toEqual(["new"]);
    expect(onPageLoaded).toHaveBeenCalledTimes(1);
    expect(onPageLoaded.mock.calls[0][1]).toBe(true);
  });

  it("a reset supersedes a running load-more and clears its flag", async () => {
    const { loadPage, calls } = scriptedLoader();
    const list = new PagedList<Row>({ loadPage });
    let done = list.load();
    calls[0].answer(rows(0, 10), 20);
    await done;
    const more = list.loadMore();
    done = list.load();
    expect(list.state.loadingMore).toBe(false);
    calls[2].answer(rows(0, 10), 20);
    calls[1].answer(rows(10, 10), 20);
    await Promise.all([more, done]);
    expect(paths(list)).toEqual(rows(0, 10));
    expect(list.state).toMatchObject({ loading: false, loadingMore: false });
  });

  it("load-more waits for a running first-page load", async () => {
    const { loadPage, calls } = scriptedLoader();
    const list = new PagedList<Row>({ loadPage });
    const first = list.load();
    expect(list.loadMore()).toBe(first);
    expect(calls).toHaveLength(1);
  });

  it("joins a running load when concurrent loads are prevented", async () => {
    const { loadPage, calls } = scriptedLoader();
    const list = new PagedList<Row>({ loadPage, preventConcurrentLoads: true });
    const first = list.load();
    expect(list.load()).toBe(first);
    calls[0].answer(["a"], 1);
    await first;
    expect(calls).toHaveLength(1);
  });

  it("keeps the rows when a load fails", async () => {
    const { loadPage, calls } = scriptedLoader();
    const list = new PagedList<Row>({ loadPage });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let done = list.load();
    calls[0].answer(["a"], 1);
    await done;
    done = list.load();
    calls[1].fail();
    await done;
    expect(paths(list)).toEqual(["a"]);
    expect(list.state.loading).toBe(false);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });
});
