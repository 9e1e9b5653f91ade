import { describe, expect, it } from "vitest";
import { en, translate } from "../i18n";
import { press } from "../test-support/key-press";
import {
  acceleratorFromKeyEvent,
  canonicalAccelerator,
  conflictSignatures,
  displayAccelerator,
  findShortcutConflict,
  isEditableTarget,
  labelWithShortcut,
  matchesAccelerator,
  normalizeKeyName,
} from "./accelerators";
import { DEFAULT_SHORTCUTS, shortcutTextKeys, UI_SHORTCUT_IDS, withDefaultShortcuts } from "./ui-shortcuts";

describe("normalizeKeyName", () => {
  it.each([
    [" ", "Space"], ["  ", ""], ["", ""], ["spacebar", "Space"], ["Esc", "Escape"], ["del", "Delete"],
    ["RETURN", "Enter"], ["up", "ArrowUp"], ["arrowleft", "ArrowLeft"], ["backspace", "Backspace"],
    ["pagedown", "PageDown"], ["f1", "F1"], ["F24", "F24"], ["f25", "F25"], ["f01", "F01"], ["k", "K"],
    ["\\", "\\"], ["é", "É"], ["page Down", "Page Down"], [" tab ", "Tab"],
  ])("%j gives %j", (text, name) => {
    expect(normalizeKeyName(text)).toBe(name);
  });
});

describe("canonicalAccelerator", () => {
  it.each([
    ["ctrl + shift + g", "Ctrl+Shift+G"],
    ["K+Cmd+Ctrl", "Cmd+Ctrl+K"],
    ["Ctrl+Cmd+K", "Cmd+Ctrl+K"],
    ["CommandOrControl+Shift+Shift+s", "CmdOrCtrl+Shift+S"],
    ["Option+Super+Del", "Cmd+Alt+Delete"],
    ["F5", "F5"],
    ["x", "X"],
    ["CmdOrCtrl+\\", "CmdOrCtrl+\\"],
    ["Ctrl+Page Down", "Ctrl+Page Down"],
    ["Ctrl+Shift", null],
    ["Ctrl+A+B", null],
    ["Shift+AltGraph", null],
    ["Ctrl++", null],
    ["", null],
  ])("%j gives %j", (text, canonical) => {
    expect(canonicalAccelerator(text)).toBe(canonical);
  });
});

describe("matchesAccelerator", () => {
  it.each([
    ["CmdOrCtrl+K", "Ctrl k", true],
    ["CmdOrCtrl+K", "Meta K", true],
    ["CmdOrCtrl+K", "Ctrl+Meta k", true],
    ["CmdOrCtrl+K", "Ctrl+Shift K", false],
    ["CmdOrCtrl+K", "Ctrl+Alt k", false],
    ["CmdOrCtrl+K", "k", false],
    ["CmdOrCtrl+Shift+K", "Ctrl+Shift K", true],
    ["Ctrl+K", "Meta k", false],
    ["Ctrl+K", "Ctrl+Meta k", false],
    ["CmdOrCtrl+Ctrl+K", "Meta k", false],
    ["CmdOrCtrl+Delete", "Ctrl Backspace", true],
    ["CmdOrCtrl+Backspace", "Ctrl Delete", true],
    ["CmdOrCtrl+1", "Ctrl+Shift !", false],
    ["CmdOrCtrl+Shift+!", "Ctrl+Shift !", true],
    ["Ctrl+Space", "Ctrl ␣", true],
    ["CmdOrCtrl+\\", "Ctrl \\", true],
    ["Page Down", "PageDown", false],
    ["F5", "F5", true],
    ["Ctrl+A+B", "Ctrl a", false],
    ["", "Ctrl k", false],
  ])("%j against %j gives %s", (text, event, expected) => {
    expect(matchesAccelerator(press(event), text)).toBe(expected);
  });
});

describe("acceleratorFromKeyEvent", () => {
  it.each([
    ["F5", "F5"],
    ["Shift a", "Shift+A"],
    ["Ctrl k", "Ctrl+K"],
    ["Ctrl ␣", "Ctrl+Space"],
    ["Ctrl+Meta+Alt+Shift k", "Cmd+Ctrl+Alt+Shift+K"],
    ["a", null],
    ["Ctrl Control", null],
    ["Escape", null],
  ])("%j records %j", (event, recorded) => {
    expect(acceleratorFromKeyEvent(press(event))).toBe(recorded);
  });
});

describe("display and labels", () => {
  it.each([
    ["CmdOrCtrl+Shift+G", "Ctrl+Shift+G"],
    ["shift+cmdorctrl+k", "Ctrl+Shift+K"],
    ["Cmd+K", "Super+K"],
    ["K+Cmd+Ctrl", "Super+Ctrl+K"],
    ["CmdOrCtrl+Cmd+K", "Super+K"],
    ["Alt+F5", "Alt+F5"],
    // Not an accelerator: as stored.
    ["Ctrl+Shift", "Ctrl+Shift"],
    ["CmdOrCtrl+A+B", "Ctrl+A+B"],
  ])("%j shows as %j", (text, shown) => {
    expect(displayAccelerator(text)).toBe(shown);
  });

  it.each([
    ["Refresh", "CmdOrCtrl+R", "Refresh (Ctrl+R)"],
    ["Refresh", "", "Refresh"],
    ["Refresh", null, "Refresh"],
  ])("%j with %j gives %j", (label, text, tooltip) => {
    expect(labelWithShortcut(label, text)).toBe(tooltip);
  });
});

describe("collisions", () => {
  it.each([
    ["CmdOrCtrl+K", "Cmd+K", true],
    ["CmdOrCtrl+K", "Ctrl+K", true],
    ["Ctrl+K", "Alt+K", false],
    ["Ctrl+K", "Cmd+K", false],
    ["Ctrl+Backspace", "Ctrl+Delete", true],
    ["CmdOrCtrl+Cmd+K", "Ctrl+K", true],
    ["ctrl+shift+k", "Ctrl+Shift+K", true],
    ["Ctrl+Shift", "Ctrl+Shift", false],
  ])("%j and %j collide: %s", (a, b, collide) => {
    const map = { a, b };
    expect(findShortcutConflict(map, "a")).toBe(collide ? "b" : null);
  });

  it("names the first colliding entry in the map's order", () => {
    const map = withDefaultShortcuts({ quick_note: "Ctrl+K", edit_selected: "Meta+K" });
    expect(findShortcutConflict(map, "app_search")).toBe("quick_note");
    expect(findShortcutConflict(map, "edit_selected")).toBe("app_search");
    expect(findShortcutConflict(DEFAULT_SHORTCUTS, "app_search")).toBeNull();
  });

  it("gives an invalid text no signatures", () => {
    expect(conflictSignatures("Ctrl+A+B").size).toBe(0);
  });
});

describe("withDefaultShortcuts", () => {
  it.each([
    ["nothing stored", null, DEFAULT_SHORTCUTS],
    ["a stored field replaces its default", { app_search: "Alt+S" }, { ...DEFAULT_SHORTCUTS, app_search: "Alt+S" }],
    ["an empty stored text stays empty", { quick_note: "" }, { ...DEFAULT_SHORTCUTS, quick_note: "" }],
    ["unknown and non-text fields are ignored", { extra: "X", find_in_document: 5 }, DEFAULT_SHORTCUTS],
  ])("%s", (_name, stored, expected) => {
    expect(withDefaultShortcuts(stored)).toEqual(expected);
  });

  it("keeps the table's order and labels every id", () => {
    expect(Object.keys(withDefaultShortcuts({ more_actions: "F2" }))).toEqual([...UI_SHORTCUT_IDS]);
    for (const id of UI_SHORTCUT_IDS) {
      const { label, description } = shortcutTextKeys(id);
      expect(translate(en, label)).not.toBe(label);
      expect(translate(en, description)).not.toBe(description);
    }
  });
});

describe("isEditableTarget", () => {
  // Just enough of an element for the check.
  const element = (tagName: string, editableAncestor = false) =>
    ({ tagName, closest: () => (editableAncestor ? {} : null) }) as unknown as EventTarget;
  it.each([
    ["an input", element("INPUT"), true],
    ["a text area", element("TEXTAREA"), true],
    ["a selection list", element("SELECT"), true],
    ["inside editable content", element("SPAN", true), true],
    ["a button", element("BUTTON"), false],
    ["nothing", null, false],
  ])("%s: %s", (_name, target, expected) => {
    expect(isEditableTarget(target)).toBe(expected);
  });
});
