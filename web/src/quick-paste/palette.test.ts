import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { filterCommands, LatestSearch, moveSelection, parseInput, resultsStep } from "./palette";

describe("palette input", () => {
  it.each([
    ["", "search", ""],
    ["  abc  ", "search", "abc"],
    ["a>b", "search", "a>b"],
    [">", "command", ""],
    ["> SET ", "command", "SET"],
    [">@x", "command", "@x"],
    ["@", "file", ""],
    ["@ readme", "file", "readme"],
    ["@>", "file", ">"],
    [" @x", "search", "@x"],
  ])("%j is mode %s with query %j", (text, mode, query) => {
    expect(parseInput(text)).toEqual({ mode, query });
  });

  it.each([
    ["", ["sync", "search", "clipboard", "settings"]],
    ["SET", ["settings"]],
    ["s", ["sync", "search", "settings"]],
    ["x", []],
  ])("the command filter %j lists %j", (query, ids) => {
    expect(filterCommands(query).map((c) => c.id)).toEqual(ids);
  });

  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 2],
    [0, -1, 3, 0],
    [2, -1, 3, 1],
    [0, 1, 0, 0],
    [0, -1, 0, 0],
    [0, 1, 1, 0],
  ] as const)("from %i a step of %i over %i rows selects %i", (current, step, rows, next) => {
    expect(moveSelection(current, step, rows)).toBe(next);
  });

  it.each([
    [">x", null, "filter-commands"],
    ["@", "readme", "clear"],
    ["   ", "abc", "clear"],
    ["abc", "abc", "keep"],
    ["@readme", "readme", "keep"],
    ["abcd", "abc", "search"],
    ["abc", null, "search"],
  ])("input %j after rows for %j: %s", (text, lastSearched, step) => {
    expect(resultsStep(parseInput(text), lastSearched)).toBe(step);
  });
});

describe("the delayed search", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("calls once, 120 ms after the last change, with the newest task", async () => {
    const search = new LatestSearch(120);
    const calls: string[] = [];
    const done: unknown[] = [];
    for (const query of ["a", "ab", "abc"]) {
      search.schedule(async () => (calls.push(query), query), (outcome) => done.push(outcome));
      await vi.advanceTimersByTimeAsync(60);
    }
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(59);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(["abc"]);
    expect(done).toEqual([{ ok: true, value: "abc" }]);
  });

  it("drops an answer that arrives after a later change, and reports a failure", async () => {
    const search = new LatestSearch(120);
    const done: unknown[] = [];
    let answerOld: (v: string) => void = () => {};
    search.schedule(() => new Promise<string>((resolve) => (answerOld = resolve)), (o) => done.push(o));
    await vi.advanceTimersByTimeAsync(120);
    search.schedule(() => Promise.reject(new Error("Penlore not initialized")), (o) => done.push(o));
    answerOld("old");
    await vi.advanceTimersByTimeAsync(120);
    expect(done).toEqual([{ ok: false }]);
  });

  it("runs nothing once cancelled", async () => {
    const search = new LatestSearch(120);
    const task = vi.fn(async () => "x");
    const onDone = vi.fn();
    search.schedule(task, onDone);
    search.cancel();
    await vi.advanceTimersByTimeAsync(500);
    expect(task).not.toHaveBeenCalled();
    expect(onDone).not.toHaveBeenCalled();
  });
});
