// @vitest-environment happy-dom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "../../test-support/render-hook";
import { useEditorState } from "./useEditorState";

const TEXT = "---\ndate: 2026-06-01\n---\n\nthe body\n";
const AFTER_FRONT_MATTER = TEXT.indexOf("the body");

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

// The field as the editor shows it: the edit's text, not yet focused.
function field() {
  const area = document.createElement("textarea");
  area.value = TEXT;
  document.body.append(area);
  return area;
}

describe("the caret of a new edit", () => {
  // What the user does before the editor's delayed focus comes, and where
  // the caret or selection must then be.
  const cases: Array<{
    name: string;
    before: (area: HTMLTextAreaElement, setText: (text: string) => void) => void;
    selection: (area: HTMLTextAreaElement) => [number, number];
  }> = [
    { name: "nothing: after the front matter", before: () => {}, selection: () => [AFTER_FRONT_MATTER, AFTER_FRONT_MATTER] },
    {
      name: "all selected in the field: kept",
      before: (area) => {
        area.focus();
        area.select();
      },
      selection: (area) => [0, area.value.length],
    },
    {
      name: "the caret moved to the end: left there",
      before: (area) => {
        area.focus();
        area.setSelectionRange(TEXT.length, TEXT.length);
      },
      selection: () => [TEXT.length, TEXT.length],
    },
    {
      name: "text typed: the caret where the typing left it",
      before: (area, setText) => {
        area.focus();
        area.value = `x${TEXT}`;
        area.setSelectionRange(1, 1);
        setText(area.value);
      },
      selection: () => [1, 1],
    },
  ];

  for (const { name, before, selection } of cases) {
    it(name, async () => {
      const area = field();
      const hook = await renderHook(useEditorState, { sourceContent: TEXT, inputRef: { current: area }, focusDelayMs: 50 });
      // The focus's delay on a clock of the test's own: the user's step
      // comes before it, however slow the machine.
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      await act(async () => hook.current.startEditing());
      await act(async () => before(area, (text) => hook.current.setEditContent(text)));
      await act(async () => vi.advanceTimersByTime(50));
      vi.useRealTimers();
      expect(document.activeElement).toBe(area);
      expect([area.selectionStart, area.selectionEnd]).toEqual(selection(area));
      await hook.unmount();
    });
  }
});
