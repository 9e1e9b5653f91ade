// @vitest-environment happy-dom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchResult } from "../../bridge";
import { setTransport } from "../../bridge";
import { MemoryTransport } from "../../bridge/memory-transport";
import { renderHook } from "../../test-support/render-hook";
import { SEARCH_LIMIT, SEARCH_STATE_KEY } from "./search-rules";
import { useSearchPage } from "./useSearchPage";

vi.mock("../../components/toast", () => ({ showToast: vi.fn() }));

const hit = (i: number): SearchResult => ({
  source_type: "note",
  title: `n${i}`,
  file_path: `notes/manual/n${i}.md`,
  snippet: `the **plan** ${i}`,
  date: "2026-06-01T10:00:00+02:00",
});
const enter = { key: "Enter", preventDefault: () => {}, nativeEvent: { isComposing: false } } as never;

// The first transform of the page's modules is slow on a busy machine.
beforeAll(async () => {
  await import("./useSearchPage");
}, 180_000);

let shell: MemoryTransport;
beforeEach(() => {
  sessionStorage.clear();
  shell = new MemoryTransport("main", {
    search_all: () => Array.from({ length: SEARCH_LIMIT + 1 }, (_, i) => hit(i)),
    read_file: ({ filePath }) => `# ${String(filePath)}\n`,
    "plugin:dialog|ask": () => true,
    delete_note: () => ({ success: true, path: "", message: "" }),
  });
  setTransport(shell);
});
afterEach(() => sessionStorage.clear());

const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe("the search page's model", () => {
  it("searches on Enter, shows 30 hits and that more match, keeps them across a reload, and drops a deleted hit", async () => {
    const page = await renderHook(useSearchPage, { active: true });
    expect(page.current.view).toBe("empty");
    await page.run(() => page.current.setQuery("  plan "));
    await page.run(() => page.current.onQueryKey(enter));
    expect(calls("search_all")).toEqual([{ query: "plan", typeFilter: null, limit: SEARCH_LIMIT + 1 }]);
    expect(page.current.view).toBe("results");
    expect(page.current.results).toHaveLength(SEARCH_LIMIT);
    expect([page.current.more, page.current.hitsQuery]).toEqual([true, "plan"]);

    await page.run(() => page.current.openHit("notes/manual/n3.md"));
    expect(page.current.path).toBe("notes/manual/n3.md");
    expect(JSON.parse(sessionStorage.getItem(SEARCH_STATE_KEY)!)).toMatchObject({ query: "  plan ", more: true, searched: true, selectedFile: "notes/manual/n3.md" });

    // A reload of the web view: the same hits, the open document read again.
    const reloaded = await renderHook(useSearchPage, { active: true });
    expect([reloaded.current.results.length, reloaded.current.more, reloaded.current.path]).toEqual([SEARCH_LIMIT, true, "notes/manual/n3.md"]);
    expect(calls("read_file")).toHaveLength(2);
    await reloaded.unmount();

    await page.run(() => page.current.remove());
    expect(calls("delete_note")).toEqual([{ filePath: "notes/manual/n3.md" }]);
    expect(page.current.path).toBeNull();
    expect(page.current.results.map((h) => h.file_path)).not.toContain("notes/manual/n3.md");
    await page.unmount();
  });

  it("searches the shown hits again once the start-up pass has taken in what changed, and not before a search", async () => {
    const page = await renderHook(useSearchPage, { active: true });
    await page.run(() => shell.deliver("search-index-updated", null));
    expect(calls("search_all")).toEqual([]);
    await page.run(() => page.current.setQuery("plan"));
    await page.run(() => page.current.onQueryKey(enter));
    // Typed further without searching: the hits shown are those of "plan".
    await page.run(() => page.current.setQuery("plans and more"));
    await page.run(() => shell.deliver("search-index-updated", null));
    expect(calls("search_all").map((a) => a.query)).toEqual(["plan", "plan"]);
    expect([page.current.view, page.current.hitsQuery]).toEqual(["results", "plan"]);
    await page.unmount();
  });

  it("sends nothing for a blank query or an Enter that ends a composition", async () => {
    const page = await renderHook(useSearchPage, { active: true });
    await page.run(() => page.current.setQuery("   "));
    await page.run(() => page.current.onQueryKey(enter));
    await page.run(() => page.current.setQuery("plan"));
    await page.run(() => page.current.onQueryKey({ ...(enter as object), keyCode: 229 } as never));
    expect(calls("search_all")).toEqual([]);
    expect(page.current.view).toBe("empty");
    await page.unmount();
  });
});
