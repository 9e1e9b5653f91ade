import { describe, expect, it } from "vitest";
import { diskChangeAction } from "./disk-change";

describe("diskChangeAction", () => {
  it.each([
    ["the same text", "a", "a", false, null, "none"],
    ["the same text during an edit", "a", "a", true, null, "none"],
    ["a new text, nothing unsaved", "a", "b", false, null, "reload"],
    ["a new text during an unsaved edit", "a", "b", true, null, "ask"],
    ["the text the user kept the edit over", "a", "b", true, "b", "none"],
    ["a newer text after that", "a", "c", true, "b", "ask"],
  ] as const)("%s", (_case, shown, disk, dirty, kept, action) => {
    expect(diskChangeAction(shown, disk, dirty, kept)).toBe(action);
  });
});
