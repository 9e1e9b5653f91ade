import { describe, expect, it } from "vitest";
import { isComposingKey } from "./ime";

describe("isComposingKey", () => {
  it.each([
    ["a plain Enter", { keyCode: 13 }, false, false],
    ["the field's own composition flag", { keyCode: 13 }, true, true],
    ["the DOM event's mark", { keyCode: 13, isComposing: true }, false, true],
    ["React's native event mark", { keyCode: 13, nativeEvent: { isComposing: true } }, false, true],
    ["the Enter that ends a composition (229)", { keyCode: 229 }, false, true],
  ])("%s", (_name, event, flag, composing) => {
    expect(isComposingKey(event, flag)).toBe(composing);
  });
});
