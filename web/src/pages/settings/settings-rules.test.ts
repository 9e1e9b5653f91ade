import { describe, expect, it } from "vitest";
import { en, translate, type TextArg, type TextKey } from "../../i18n";
import { DEFAULT_SHORTCUTS, type UiShortcuts } from "../../shortcuts";
import {
  branchSave,
  checkShortcutSave,
  formatSizeKb,
  importLimitToCommit,
  proxyFieldText,
  proxyUrlForMode,
  remoteSave,
  syncLogsCopyText,
} from "./settings-rules";

const t = (key: TextKey, ...args: TextArg[]) => translate(en, key, args);

describe("import size", () => {
  it.each([
    [500, "500 KB"], [1023, "1023 KB"], [1024, "1 MB"], [2048, "2 MB"], [2000, "2.0 MB"],
    [2100, "2.1 MB"], [19968, "19.5 MB"], [20400, "19.9 MB"], [20480, "20 MB"],
  ])("%i KiB reads %s", (kb, text) => {
    expect(formatSizeKb(kb)).toBe(text);
  });

  it.each([
    // [slider, stored, in flight, sent]
    [2000, 2048, null, 2000], // the first commit from the default position sends the position
    [2048, 2048, null, null], // leaving the control untouched never rewrites 2048
    [2048, null, null, null], // unknown settings count as the default
    [20400, 2048, 20400, null], // already on its way
    [20400, 20400, null, null],
    [20480, 2048, null, 20480], // the upper bound is reachable
    [20480.4, 2048, null, 20480],
    [99999, 2048, null, 20480],
    [120, 2048, null, 500],
    [2099.6, 2048, null, 2100],
  ])("slider %s with %s stored and %s in flight sends %s", (slider, stored, inFlight, sent) => {
    expect(importLimitToCommit(slider, stored, inFlight)).toBe(sent);
  });
});

describe("proxy URL", () => {
  it.each([
    ["custom", "http://typed:1", "http://stored:2", "http://typed:1"],
    ["custom", "", "http://stored:2", "http://stored:2"],
    ["custom", "", "", ""],
    ["none", "http://typed:1", "http://stored:2", ""],
    ["system", "http://typed:1", "http://stored:2", ""],
  ] as const)("%s with typed %j and stored %j sends %j", (mode, typed, stored, url) => {
    expect(proxyUrlForMode(mode, typed, stored)).toBe(url);
  });

  it("shows the typed text, and the stored URL once Escape empties what was typed", () => {
    expect(proxyFieldText("http://typed:1", "http://stored:2")).toBe("http://typed:1");
    expect(proxyFieldText("", "http://stored:2")).toBe("http://stored:2");
  });
});

describe("shortcut save", () => {
  const map = (changes: Partial<UiShortcuts>): UiShortcuts => ({ ...DEFAULT_SHORTCUTS, ...changes });

  it("rewrites every value in canonical form and keeps the eleven ids", () => {
    const checked = checkShortcutSave(map({ global_search: "shift+cmdorctrl+g", quick_note: "alt + n" }), t);
    expect(checked).toEqual({ ok: true, shortcuts: map({ global_search: "CmdOrCtrl+Shift+G", quick_note: "Alt+N" }) });
    expect(Object.keys(checked.ok ? checked.shortcuts : {})).toHaveLength(11);
  });

  it.each([
    // The first row in table order that fails decides.
    [{ quick_note: "Ctrl+K" }, "Search in app conflicts with Quick note"],
    [{ more_actions: "CmdOrCtrl+K" }, "Search in app conflicts with More actions"],
    [{ global_search: "Ctrl+Shift+S" }, "Global search conflicts with Favorite selected"],
    [{ edit_selected: "Ctrl+" }, en.settings.shortcutInvalid],
    [{ app_search: "K+J" }, en.settings.shortcutInvalid],
    [{ quick_note: "Ctrl+K", edit_selected: "" }, "Search in app conflicts with Quick note"],
    [{ global_search: "G" }, en.settings.shortcutGlobalNeedsModifier],
    [{ global_search: "Shift+G" }, en.settings.shortcutGlobalNeedsModifier],
  ])("%j stops with %j", (changes, message) => {
    expect(checkShortcutSave(map(changes), t)).toEqual({ ok: false, message });
  });

  it.each(["F5", "Shift+F12", "Alt+Space", "Cmd+1", "Ctrl+Alt+J"])("accepts %s for global search", (text) => {
    expect(checkShortcutSave(map({ global_search: text }), t).ok).toBe(true);
  });

  it("names an id without a row by the id", () => {
    const extra = { ...DEFAULT_SHORTCUTS, quick_note: "Alt+Q" };
    expect(checkShortcutSave({ ...extra, copy_selected: "Alt+Q" }, t)).toEqual({
      ok: false,
      message: "Quick note conflicts with Copy selected",
    });
  });
});

describe("sync logs copy text", () => {
  it("heads each log with its name, separates them by an empty line and trims the whole", () => {
    expect(
      syncLogsCopyText([
        { filename: "sync-2.log", content: "second\n  indented\n" },
        { filename: "sync-1.log", content: "first\n" },
      ]),
    ).toBe("===== sync-2.log =====\nsecond\n  indented\n\n\n===== sync-1.log =====\nfirst");
    expect(syncLogsCopyText([])).toBe("");
  });
});

describe("branch and remote saves", () => {
  it.each([
    ["  dev ", "main", { kind: "save", name: "dev" }],
    ["main", "main", { kind: "close" }],
    ["   ", "main", { kind: "close" }],
  ])("branch %j over %j", (typed, current, save) => {
    expect(branchSave(typed, current)).toEqual(save);
  });

  it.each([
    [" git@host:me/r.git ", "", { kind: "save", url: "git@host:me/r.git", removes: false }],
    ["git@host:me/r.git", "git@host:me/r.git", { kind: "close" }],
    [" git@host:me/r.git", "git@host:me/r.git", { kind: "close" }],
    ["  ", "git@host:me/r.git", { kind: "save", url: "", removes: true }],
    ["", "", { kind: "close" }],
    ["::not a remote::", "git@host:me/r.git", { kind: "invalid", problem: "transport" }],
    ["not a url at all", "", { kind: "invalid", problem: "form" }],
  ])("remote %j over %j", (typed, current, save) => {
    expect(remoteSave(typed, current)).toEqual(save);
  });
});
