import { describe, expect, it, vi } from "vitest";
import type { NoteEntry, NotePage } from "../../bridge";
import {
  appendClipPage,
  applyGathered,
  detailAfterDelete,
  gatherClips,
  isSavableClipText,
} from "./clip-list";

const clip = (n: number, patch: Partial<NoteEntry> = {}): NoteEntry => ({
  name: `clip ${n}`,
  path: `clips/2026-06-01/${String(n).padStart(4, "0")}.md`,
  source_type: "clip",
  modified: "2026-06-01T10:00:00+02:00",
  size: 40,
  preview: `text ${n}`,
  modifiedTs: 1,
  ...patch,
});

// `list_files_page` over `count` clips, recording (offset, limit) of each call.
function history(count: number, { hasMore }: { hasMore?: (end: number) => boolean } = {}) {
  const all = Array.from({ length: count }, (_, i) => clip(i));
  const calls: [number, number][] = [];
  const load = vi.fn(async (offset: number, limit: number): Promise<NotePage> => {
    calls.push([offset, limit]);
    const entries = all.slice(offset, offset + Math.min(limit, 100));
    const end = offset + entries.length;
    return { entries, total: count, offset, limit, has_more: hasMore ? hasMore(end) : end < count };
  });
  return { all, calls, load };
}

describe("gatherClips", () => {
  it.each([
    ["a first load: one call of 10", 500, 10, null, [[0, 10]], 10],
    ["45 rows shown: 55 in one call", 500, 55, null, [[0, 55]], 55],
    ["110 wanted: 100, then the least call of 10", 500, 110, null, [[0, 100], [100, 10]], 110],
    ["fewer clips than wanted: stops when the side has no more", 7, 10, null, [[0, 10]], 7],
    ["the anchor row further down is fetched too", 500, 20, 130, [[0, 20], [20, 10], [30, 10], [40, 10], [50, 10], [60, 10], [70, 10], [80, 10], [90, 10], [100, 10], [110, 10], [120, 10], [130, 10]], 140],
    ["an anchor that is gone: read to the end", 25, 10, 9999, [[0, 10], [10, 10], [20, 10]], 25],
  ])("%s", async (_name, count, wanted, anchor, calls, rows) => {
    const h = history(count);
    const anchorPath = anchor === null ? null : clip(anchor).path;
    const gathered = await gatherClips(h.load, { wanted, anchorPath });
    expect(h.calls).toEqual(calls);
    expect(gathered.entries.map((e) => e.path)).toEqual(h.all.slice(0, rows).map((e) => e.path));
    expect(gathered.total).toBe(count);
  });

  it("stops at an empty answer and at 1000 rows", async () => {
    const lying = history(50, { hasMore: () => true });
    expect((await gatherClips(lying.load, { wanted: 200 })).entries).toHaveLength(50);
    expect(lying.calls.at(-1)).toEqual([50, 100]);

    const big = history(5000);
    const gathered = await gatherClips(big.load, { wanted: 20, anchorPath: clip(4000).path });
    expect(gathered.entries).toHaveLength(1000);
    expect(big.calls).toHaveLength(99);
  });

  it("passes a failed call on", async () => {
    await expect(gatherClips(() => Promise.reject("index busy"), { wanted: 10 })).rejects.toBe("index busy");
  });
});

describe("rows after a load", () => {
  const shown = [clip(1), clip(2), clip(3)];

  it.each([
    ["the same five fields keep the shown rows", [clip(1), clip(2), clip(3, { modifiedTs: 9, name: "other" })], true],
    ["a changed preview", [clip(1), clip(2), clip(3, { preview: "edited" })], false],
    ["a changed size", [clip(1), clip(2, { size: 41 }), clip(3)], false],
    ["a changed time", [clip(1, { modified: "2026-06-02T10:00:00+02:00" }), clip(2), clip(3)], false],
    ["a thumbnail appears", [clip(1), clip(2), clip(3, { preview_image: "clips/x.png" })], false],
    ["another order", [clip(2), clip(1), clip(3)], false],
    ["one row more", [clip(0), clip(1), clip(2), clip(3)], false],
  ])("%s", (_name, entries, kept) => {
    const loaded = applyGathered(shown, { entries, total: 50 }, new Set());
    expect(loaded.rows === shown).toBe(kept);
    expect(loaded.rows.map((r) => r.path)).toEqual(entries.map((r) => r.path));
    expect(loaded).toMatchObject({ total: 50, hasMore: true });
  });

  // A refresh reads the rows shown plus 10; what it keeps ends with the shown rows.
  it.each([
    ["nothing new: the 10 read past the shown rows are left for Load more", [1, 2, 3, 4, 5, 6], [1, 2, 3], true],
    ["two new clips above come in", [-1, 0, 1, 2, 3, 4, 5], [-1, 0, 1, 2, 3], false],
    ["the last shown row gone: ends at the one before it", [1, 2, 4, 5], [1, 2], false],
    ["none of the shown rows left: as many as were shown", [7, 8, 9, 10], [7, 8, 9], false],
  ])("a refresh, %s", (_name, listed, kept, same) => {
    const loaded = applyGathered(shown, { entries: listed.map((n) => clip(n)), total: 50 }, new Set(), true);
    expect(loaded.rows.map((r) => r.path)).toEqual(kept.map((n) => clip(n).path));
    expect(loaded.rows === shown).toBe(same);
    expect(loaded.hasMore).toBe(true);
  });

  it("a refresh of a history read to its end has no more", () => {
    const loaded = applyGathered(shown, { entries: [clip(0), clip(1), clip(2), clip(3)], total: 4 }, new Set(), true);
    expect(loaded).toMatchObject({ total: 4, hasMore: false });
    expect(loaded.rows).toHaveLength(4);
  });

  it("leaves out clips deleted on this page, also from a page of more", () => {
    const deleted = new Set([clip(2).path, clip(5).path]);
    const loaded = applyGathered([], { entries: [clip(1), clip(2), clip(3)], total: 3 }, deleted);
    expect(loaded.rows.map((r) => r.path)).toEqual([clip(1).path, clip(3).path]);
    expect(loaded.hasMore).toBe(false);
    // Rows shown are not listed twice; a deleted clip does not come back.
    const page = { entries: [clip(3), clip(4), clip(5)], total: 9, offset: 2, limit: 10, has_more: true };
    const more = appendClipPage(loaded.rows, page, deleted);
    expect(more.rows.map((r) => r.path)).toEqual([clip(1).path, clip(3).path, clip(4).path]);
    expect(more).toMatchObject({ total: 9, hasMore: true });
  });
});

describe("detailAfterDelete", () => {
  const rows = ["a", "b", "c", "d"];
  it.each([
    ["another clip open", ["b"], "a", { kind: "keep" }],
    ["nothing open", ["b"], null, { kind: "keep" }],
    ["the middle one: the next opens", ["b"], "b", { kind: "open", path: "c" }],
    ["with the one after it: the next remaining", ["b", "c"], "b", { kind: "open", path: "d" }],
    ["the last one: the one before", ["d"], "d", { kind: "open", path: "c" }],
    ["the last two", ["c", "d"], "d", { kind: "open", path: "b" }],
    ["not among the rows: the first", ["x"], "x", { kind: "open", path: "a" }],
    ["all of them: closed", rows, "a", { kind: "close" }],
  ])("%s", (_name, deleted, open, expected) => {
    expect(detailAfterDelete(rows, new Set(deleted), open)).toEqual(expected);
  });
});

describe("isSavableClipText", () => {
  it.each([
    ["nothing", null, false],
    ["19 characters with blanks around", "  abcdefghijklmnopqrs \n", false],
    ["20 characters", "abcdefghijklmnopqrst", true],
    ["20 characters outside the basic plane", "😀".repeat(20), true],
  ])("%s: %s", (_name, text, savable) => {
    expect(isSavableClipText(text)).toBe(savable);
  });
});
