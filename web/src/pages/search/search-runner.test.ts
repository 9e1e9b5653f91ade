import { describe, expect, it } from "vitest";
import type { SearchResult } from "../../bridge";
import { createSearchRunner } from "./search-runner";

const hit = (title: string): SearchResult => ({ source_type: "note", title, file_path: `notes/${title}.md`, snippet: "", date: "" });

// Searches whose answers the test releases in any order.
function harness() {
  const pending = new Map<string, { resolve: (r: SearchResult[]) => void; reject: (e: unknown) => void }>();
  const seen: string[] = [];
  const runner = createSearchRunner(() => ({
    search: (query) => new Promise((resolve, reject) => pending.set(query, { resolve, reject })),
    onSearching: (on) => seen.push(on ? "searching" : "idle"),
    onResults: (results, query) => seen.push(`results ${query}: ${results.map((r) => r.title).join(",")}`),
    onError: (error, query) => seen.push(`error ${query}: ${String(error)}`),
  }));
  return { runner, pending, seen };
}

describe("search answers", () => {
  it("drops the answer of a superseded query and stays searching until the newest", async () => {
    const { runner, pending, seen } = harness();
    const first = runner.run("old");
    const second = runner.run("new");
    pending.get("new")!.resolve([hit("n")]);
    await second;
    pending.get("old")!.resolve([hit("o")]);
    await first;
    expect(seen).toEqual(["searching", "searching", "results new: n", "idle"]);
  });

  it("keeps searching while only the older answer is in", async () => {
    const { runner, pending, seen } = harness();
    const first = runner.run("old");
    const second = runner.run("new");
    pending.get("old")!.resolve([hit("o")]);
    await first;
    expect(seen).toEqual(["searching", "searching"]);
    pending.get("new")!.reject("Penlore not initialized");
    await second;
    expect(seen.slice(2)).toEqual(["error new: Penlore not initialized", "idle"]);
  });

  it("ignores a superseded failure", async () => {
    const { runner, pending, seen } = harness();
    const first = runner.run("old");
    const second = runner.run("new");
    pending.get("old")!.reject("boom");
    await first;
    pending.get("new")!.resolve([]);
    await second;
    expect(seen).toEqual(["searching", "searching", "results new: ", "idle"]);
  });
});
