import { describe, expect, it, vi } from "vitest";
import { ListNavigator, type ListNavigationInput } from "./list-navigation";

type Step = "previous" | "next";

function run(step: Step, over: Partial<ListNavigationInput<string>>) {
  const open = vi.fn();
  const loadMore = vi.fn();
  const nav = new ListNavigator<string>();
  nav[step]({ items: ["a", "b", "c"], selectedKey: "b", keyOf: (s) => s, open, loadMore, ...over });
  return { opened: open.mock.calls.map((c) => c[0]), loads: loadMore.mock.calls.length, nav };
}

describe("ListNavigator", () => {
  it.each<[string, Step, Partial<ListNavigationInput<string>>, string[], number]>([
    ["next opens the following row", "next", {}, ["c"], 0],
    ["previous opens the row before", "previous", {}, ["a"], 0],
    ["previous on the first row does nothing", "previous", { selectedKey: "a" }, [], 0],
    ["next on the last row of a complete list does nothing", "next", { selectedKey: "c" }, [], 0],
    ["next on the last row loads more", "next", { selectedKey: "c", hasMore: true }, [], 1],
    ["but not while a load runs", "next", { selectedKey: "c", hasMore: true, loadingMore: true }, [], 0],
    ["an unknown selection does nothing", "next", { selectedKey: "z" }, [], 0],
    ["an unknown selection does nothing backwards", "previous", { selectedKey: "z" }, [], 0],
    ["no rows, nothing", "next", { items: [], selectedKey: null, selectFromEmpty: true }, [], 0],
    ["from nothing, next opens the first", "next", { selectedKey: null, selectFromEmpty: true }, ["a"], 0],
    ["from nothing, previous opens the last", "previous", { selectedKey: null, selectFromEmpty: true }, ["c"], 0],
    ["from nothing without selectFromEmpty", "previous", { selectedKey: null }, [], 0],
  ])("%s", (_name, step, over, opened, loads) => {
    const result = run(step, over);
    expect(result.opened).toEqual(opened);
    expect(result.loads).toBe(loads);
  });

  it("opens the first row of the next page once it arrives", () => {
    const { nav } = run("next", { selectedKey: "c", hasMore: true });
    expect(nav.pendingIndex).toBe(3);
    const open = vi.fn();
    const base = { selectedKey: "c", keyOf: (s: string) => s, open };
    nav.settle({ ...base, items: ["a", "b", "c"], hasMore: true, loadingMore: true });
    expect(open).not.toHaveBeenCalled();
    nav.settle({ ...base, items: ["a", "b", "c", "d", "e"], hasMore: false });
    expect(open.mock.calls).toEqual([["d"]]);
    expect(nav.pendingIndex).toBeNull();
  });

  it("forgets the wanted row when no more can come, or on reset", () => {
    const first = run("next", { selectedKey: "c", hasMore: true }).nav;
    first.settle({ items: ["a", "b", "c"], selectedKey: "c", keyOf: (s) => s, open: vi.fn() });
    expect(first.pendingIndex).toBeNull();
    const second = run("next", { selectedKey: "c", hasMore: true }).nav;
    second.reset();
    expect(second.pendingIndex).toBeNull();
  });
});
