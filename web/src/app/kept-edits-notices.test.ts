import { describe, expect, it } from "vitest";
import { keptEditsNotice } from "../test-support/kept-edits";
import { keptEditsNoticeText } from "./kept-edits-notices";

// What the store of kept edits says of itself, with a reason true for each
// kind of store it cannot read, files named from the data folder.

const notice = (fields: Parameters<typeof keptEditsNotice>[0]) => keptEditsNotice({ aside: ".metadata/unsaved_edits-unreadable.json", ...fields });

const movedAside = (reason: string) =>
  `The unsaved edits kept when Penlore last ended cannot be read from .metadata/unsaved_edits.json (${reason}): ` +
  "the file was moved to .metadata/unsaved_edits-unreadable.json and is kept there.";

describe("the notices of the store of kept edits", () => {
  it.each([
    [notice({ kind: "moved_aside", reason: "cut_short" }), movedAside("it was cut short")],
    [notice({ kind: "moved_aside", reason: "not_json" }), movedAside("it is not JSON")],
    [notice({ kind: "moved_aside", reason: "empty" }), movedAside("it is empty")],
    [notice({ kind: "moved_aside", reason: "no_edit_list" }), movedAside("it holds no list of kept edits")],
    [notice({ kind: "moved_aside", reason: "unreadable", detail: "Not a file" }), movedAside("Not a file")],
    [
      notice({ kind: "moved_aside", reason: "cut_short", texts: ".metadata/unsaved_edits" }),
      `${movedAside("it was cut short")} The texts set aside beside it stay in .metadata/unsaved_edits.`,
    ],
    [
      notice({ kind: "link_removed", target: "/gone/kept.json", reason: "unreadable", detail: "No such file or directory" }),
      ".metadata/unsaved_edits.json was a link to /gone/kept.json, which cannot be read as kept edits (No such file or directory): " +
        "the link was removed, and /gone/kept.json was left as it is.",
    ],
  ])("%o", (given, text) => {
    expect(keptEditsNoticeText(given)).toBe(text);
  });
});
