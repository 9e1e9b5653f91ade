import { describe, expect, it } from "vitest";
import { press } from "../test-support/key-press";
import { isShortcutFromField, reachesShortcuts } from "./field-keys";

describe("isShortcutFromField", () => {
  it.each([
    // The application's: a command key that text editing does not use.
    ["Ctrl k", true],
    ["Ctrl 4", true],
    ["Ctrl+Shift S", true],
    ["Ctrl e", true],
    ["Ctrl f", true],
    ["Ctrl n", true],
    ["Meta k", true],
    ["Alt n", true],
    ["F5", true],
    // The field's: what is typed, and the platform's editing keys.
    ["k", false],
    ["Shift K", false],
    ["Enter", false],
    ["Escape", false],
    ["Backspace", false],
    ["ArrowDown", false],
    ["Ctrl a", false],
    ["Ctrl c", false],
    ["Ctrl v", false],
    ["Ctrl x", false],
    ["Ctrl z", false],
    ["Ctrl+Shift Z", false],
    ["Ctrl y", false],
    ["Ctrl Backspace", false],
    ["Ctrl Delete", false],
    ["Ctrl ArrowLeft", false],
    ["Ctrl+Shift End", false],
    ["Shift Insert", false],
    ["Ctrl+Shift U", false],
    ["Ctrl .", false],
    ["Ctrl Control", false],
  ])("%s: %s", (text, expected) => {
    expect(isShortcutFromField(press(text))).toBe(expected);
  });
});

describe("reachesShortcuts", () => {
  const event = (text: string, target: EventTarget | null, isComposing = false) =>
    ({ ...press(text), target, isComposing }) as unknown as KeyboardEvent;
  const field = { tagName: "TEXTAREA", closest: () => null } as unknown as EventTarget;
  const button = { tagName: "BUTTON", closest: () => null } as unknown as EventTarget;

  it.each([
    ["a letter outside a field", event("e", button), true],
    ["an editing key outside a field", event("Ctrl a", button), true],
    ["a letter in a field", event("e", field), false],
    ["Ctrl+K in a field", event("Ctrl k", field), true],
    ["Ctrl+C in a field", event("Ctrl c", field), false],
    ["a key of an input-method composition", event("Ctrl k", button, true), false],
  ])("%s: %s", (_name, e, expected) => {
    expect(reachesShortcuts(e)).toBe(expected);
  });
});
