import { describe, expect, it } from "vitest";
// The tray's own labels, checked against the shell's table by a C++ test.
import trayLabels from "../../../tests/cases/tray-clipboard-labels.json";
import { en } from "./en";
import { countKey, translate, type TextKey } from "./translate";
import { zh } from "./zh";

describe("translate", () => {
  it.each([
    ["a section name gives the key", "nav", [], "nav"],
    ["a key no pack holds gives the key", "nav.nowhere", [], "nav.nowhere"],
    ["a path through a text gives the key", "nav.search.deeper", [], "nav.search.deeper"],
    ["a plain text", "nav.search", [], "Search"],
    ["one placeholder", "notes.noNotes", [en.notes.manual], "No Docs notes yet"],
    ["two placeholders", "dashboard.diverged", [3, 5], "3 ahead, 5 behind"],
    ["a missing argument keeps its mark", "dashboard.diverged", [3], "3 ahead, {1} behind"],
    ["an argument's own {1} is filled next", "dashboard.diverged", ["{1}", "x"], "x ahead, {1} behind"],
    ["extra arguments are ignored", "nav.search", ["x"], "Search"],
    ["inherited members are not keys", "nav.constructor", [], "nav.constructor"],
  ])("%s", (_name, key, args, expected) => {
    expect(translate(en, key, args)).toBe(expected);
  });

  it("gives keys back for a language without a pack", () => {
    expect(translate(undefined, "nav.search")).toBe("nav.search");
  });
});

describe("counted texts", () => {
  it.each([
    ["conversations.msgs", 1, [], "msg"],
    ["conversations.msgs", 2, [], "msgs"],
    ["clipboard.clipsTotal", 1, [1], "1 clip total"],
    ["clipboard.clipsTotal", 0, [0], "0 clips total"],
    ["dropzone.imported", 1, [1], "Imported 1 file"],
    ["dropzone.imported", 3, [3], "Imported 3 files"],
    ["search.results", 1, [1], "1 result"],
    ["search.results", 30, [30], "30 results"],
    ["setup.initLogCount", 1, [1], "1 entry"],
    ["dashboard.totalFiles", 1, [1], "Total: 1 file"],
    ["time.daysAgo", 1, [1], "1 day ago"],
    ["time.daysAgo", 6, [6], "6 days ago"],
    // A text without a form for one stays as it is.
    ["clipboard.selectedCount", 1, [1], "1 selected"],
  ] as const)("%s of %i", (key, count, args, expected) => {
    expect(translate(en, countKey(key as TextKey, count), [...args])).toBe(expected);
  });

  it("have one form in Chinese", () => {
    expect(translate(zh, countKey("clipboard.clipsTotal", 1), [1])).toBe(translate(zh, "clipboard.clipsTotal", [1]));
  });
});

describe("language packs", () => {
  const marks = (text: string) => [...text.matchAll(/\{\d+\}/g)].map((m) => m[0]).sort();

  it("hold the same sections and keys in the same order", () => {
    expect(Object.keys(zh)).toEqual(Object.keys(en));
    for (const section of Object.keys(en) as (keyof typeof en)[]) {
      expect(Object.keys(zh[section]), section).toEqual(Object.keys(en[section]));
    }
  });

  it("give every text the same placeholders and a non-empty value", () => {
    for (const [section, texts] of Object.entries(en)) {
      for (const [key, text] of Object.entries(texts)) {
        const other = (zh as Record<string, Record<string, string>>)[section][key];
        expect(other, `${section}.${key}`).not.toBe("");
        expect(marks(other), `${section}.${key}`).toEqual(marks(text));
      }
    }
  });

  it("open with the twenty-one sections in their order", () => {
    expect(Object.keys(en).slice(0, 21)).toEqual([
      "nav", "editorHome", "imports", "externalFiles", "keptEdits", "favorites", "sidebar", "dashboard", "conversations",
      "notes", "clipboard", "search", "plans", "settings", "time", "dropzone", "common", "claudeConfig",
      "privacy", "onboarding", "setup",
    ]);
  });
});

describe("one state, one word", () => {
  it.each([
    ["en", en],
    ["zh", zh],
  ] as const)("%s: the dashboard's clipboard pill says the tray's label, with the clipboard page's word, for the running and the stopped capture", (name, pack) => {
    expect([pack.dashboard.clipboardActive, pack.dashboard.clipboardInactive]).toEqual([trayLabels[name].on, trayLabels[name].off]);
    expect(pack.dashboard.clipboardActive).toContain(pack.clipboard.watching);
    expect(pack.dashboard.clipboardInactive).toContain(pack.clipboard.stopped);
  });
});
