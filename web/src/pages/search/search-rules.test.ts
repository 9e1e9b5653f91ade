import { Clipboard, FileText, FolderInput, MessageSquare, Settings, StickyNote } from "lucide-react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installStorage } from "../../test-support/storage";
import type { SearchResult } from "../../bridge";
import { invoke, setTransport } from "../../bridge";
import { MemoryTransport } from "../../bridge/memory-transport";
import {
  documentRules,
  documentTypeOf,
  EMPTY_SEARCH_STATE,
  hitLook,
  hitsOf,
  isBackKey,
  readSearchState,
  SEARCH_LIMIT,
  SEARCH_STATE_KEY,
  searchArgs,
  searchView,
  shownText,
  withoutHit,
  writeSearchState,
} from "./search-rules";
import { createSearchRunner } from "./search-runner";

const HIT = { source_type: "note", title: "T", file_path: "notes/manual/t.md", snippet: "a **b**", date: "2026-06-01T10:00:00+02:00" };

describe("search page tables", () => {
  it.each([
    ["conversations/2026/a.md", "conversation"],
    ["clips/2026-06-01/a.md", "clip"],
    ["plans/claude/p.md", "plan"],
    ["imports/docs/a.md", "import"],
    ["claude-config/CLAUDE.md", "config"],
    ["cursor-config/rules/r.mdc", "config"],
    ["notes/scratch/a.md", "note"],
    ["favorites/items/x.json", "unknown"],
    ["notesy/a.md", "unknown"],
  ])("type of %s", (path, type) => {
    expect(documentTypeOf(path)).toBe(type);
  });

  it.each([
    ["conversation", MessageSquare, "accent"],
    ["clip", Clipboard, "success"],
    ["plan", FileText, "warning"],
    ["config", Settings, "secondary"],
    ["import", FolderInput, "teal"],
    ["note", StickyNote, "success"],
    ["something new", StickyNote, "success"],
    ["constructor", StickyNote, "success"],
  ])("look of a %s hit", (type, icon, tone) => {
    expect(hitLook(type)).toEqual({ icon, tone });
  });

  it.each([
    ["note", true, false, "delete_note"],
    ["clip", true, true, "delete_clip"],
    ["import", true, false, "delete_note"],
    ["conversation", true, false, "delete_note"],
    ["plan", false, false, "delete_plan"],
    ["config", false, false, null],
    ["unknown", false, false, null],
  ] as const)("a %s document", (type, editable, copy, command) => {
    const rules = documentRules(type);
    expect([rules.editable, rules.copy, rules.delete?.command ?? null]).toEqual([editable, copy, command]);
  });

  it("shows clips without their front matter and everything else as read", () => {
    const raw = "---\ndate: x\n---\n\nbody\n";
    expect(shownText(raw, "clips/2026-06-01/a.md")).toBe("body");
    expect(shownText(raw, "notes/scratch/a.md")).toBe(raw);
  });
});

describe("back from an open hit", () => {
  const key = (key: string, held: { ctrl?: boolean; shift?: boolean; prevented?: boolean } = {}) => ({
    key,
    ctrlKey: held.ctrl ?? false,
    metaKey: false,
    altKey: false,
    shiftKey: held.shift ?? false,
    defaultPrevented: held.prevented ?? false,
  });
  const reading = { editing: false, inField: false };
  it.each([
    ["Escape while reading", key("Escape"), reading, true],
    ["Backspace while reading", key("Backspace"), reading, true],
    ["Backspace in a text field (the find bar)", key("Backspace"), { editing: false, inField: true }, false],
    ["Escape in a text field (it leaves the field first)", key("Escape"), { editing: false, inField: true }, false],
    ["Escape while editing", key("Escape"), { editing: true, inField: false }, false],
    ["Escape taken by a menu", key("Escape", { prevented: true }), reading, false],
    ["Ctrl+Backspace", key("Backspace", { ctrl: true }), reading, false],
    ["Shift+Escape", key("Escape", { shift: true }), reading, false],
    ["another key", key("ArrowLeft"), reading, false],
  ])("%s: %s", (_name, event, state, expected) => {
    expect(isBackKey(event, state)).toBe(expected);
  });
});

describe("search state in session storage", () => {
  let session: Storage;
  beforeEach(() => {
    session = installStorage().session;
  });
  afterEach(() => installStorage());

  it.each([
    ["nothing stored", null, EMPTY_SEARCH_STATE],
    ["not JSON", "{", EMPTY_SEARCH_STATE],
    ["an array", "[]", EMPTY_SEARCH_STATE],
    ["a query of the wrong type", JSON.stringify({ query: 3 }), EMPTY_SEARCH_STATE],
    ["a malformed hit", JSON.stringify({ query: "q", results: [{ title: "T" }] }), EMPTY_SEARCH_STATE],
    ["a flag of the wrong type", JSON.stringify({ searched: "yes" }), EMPTY_SEARCH_STATE],
    ["missing fields take their start values", JSON.stringify({ query: "q" }), { ...EMPTY_SEARCH_STATE, query: "q" }],
    [
      "a whole state",
      JSON.stringify({ query: "q", results: [HIT], searched: true, selectedFile: "notes/manual/t.md" }),
      { query: "q", results: [HIT], more: false, searched: true, selectedFile: "notes/manual/t.md" },
    ],
    [
      "more hits than shown",
      JSON.stringify({ query: "q", results: [HIT], more: true, searched: true, selectedFile: null }),
      { query: "q", results: [HIT], more: true, searched: true, selectedFile: null },
    ],
    ["a more flag of the wrong type", JSON.stringify({ query: "q", more: 1 }), EMPTY_SEARCH_STATE],
  ])("%s", (_name, stored, state) => {
    if (stored !== null) session.setItem(SEARCH_STATE_KEY, stored);
    expect(readSearchState()).toEqual(state);
  });

  it("reads back what it wrote", () => {
    const state = { query: "q", results: [HIT], more: true, searched: true, selectedFile: null };
    writeSearchState(state);
    expect(readSearchState()).toEqual(state);
  });
});

describe("searching", () => {
  const hits = (n: number): SearchResult[] =>
    Array.from({ length: n }, (_, i) => ({ ...HIT, title: `T${i}`, file_path: `notes/manual/${i}.md` }));

  // One search through the shell, as the page runs it.
  async function search(answer: SearchResult[]) {
    const shell = new MemoryTransport("main", { search_all: () => answer });
    setTransport(shell);
    let shown: ReturnType<typeof hitsOf> | null = null;
    const runner = createSearchRunner(() => ({
      search: (q) => invoke("search_all", searchArgs(q)),
      onSearching: () => {},
      onResults: (results) => (shown = hitsOf(results)),
      onError: (error) => {
        throw error;
      },
    }));
    await runner.run("plan");
    return { calls: shell.calls.map((c) => [c.cmd, c.args]), shown: shown! };
  }

  it.each([
    ["fewer hits than shown", 3, 3, false],
    ["exactly as many as shown", SEARCH_LIMIT, SEARCH_LIMIT, false],
    ["one more than shown", SEARCH_LIMIT + 1, SEARCH_LIMIT, true],
  ])("%s: asks for one hit more than it shows and tells that more match", async (_name, answered, shownCount, more) => {
    const { calls, shown } = await search(hits(answered));
    expect(calls).toEqual([["search_all", { query: "plan", typeFilter: null, limit: SEARCH_LIMIT + 1 }]]);
    expect(shown.results.map((h) => h.title)).toEqual(hits(shownCount).map((h) => h.title));
    expect(shown.more).toBe(more);
  });

  it.each([
    [{ searching: true, searched: true, results: [HIT] }, "searching"],
    [{ searching: false, searched: false, results: [] }, "empty"],
    [{ searching: false, searched: false, results: [HIT] }, "empty"],
    [{ searching: false, searched: true, results: [] }, "noResults"],
    [{ searching: false, searched: true, results: [HIT] }, "results"],
  ])("the view of %o", (state, view) => {
    expect(searchView(state)).toBe(view);
  });

  it("drops every hit of a deleted document", () => {
    const other = { ...HIT, file_path: "notes/manual/u.md" };
    expect(withoutHit([HIT, other, HIT], HIT.file_path)).toEqual([other]);
  });
});
