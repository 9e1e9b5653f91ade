import { describe, expect, it } from "vitest";
import { mergeClipFrontMatter, stripClipFrontMatter } from "./clip-text";

const RAW = "---\ndate: 2026-06-01T10:00:00+02:00\nsource: clipboard\n---\n\nbody line\n";

describe("clip text", () => {
  it.each([
    ["a clip file", RAW, "body line"],
    ["CR LF lines", RAW.replaceAll("\n", "\r\n"), "body line"],
    ["no front matter", "  plain text \n", "plain text"],
    ["an empty block", "---\n---\nbody", "body"],
    ["an unclosed block stays", "---\ndate: x\nbody", "---\ndate: x\nbody"],
    ["a rule later in the text is body", "text\n---\nmore", "text\n---\nmore"],
  ])("body of %s", (_name, raw, body) => {
    expect(stripClipFrontMatter(raw)).toBe(body);
  });

  it.each([
    ["keeps the block, an empty line, the body with a line break", RAW, "new body", "---\ndate: 2026-06-01T10:00:00+02:00\nsource: clipboard\n---\n\nnew body\n"],
    ["adds no second line break", RAW, "new body\n", "---\ndate: 2026-06-01T10:00:00+02:00\nsource: clipboard\n---\n\nnew body\n"],
    ["a clip without a block gets the body alone", "old", "new", "new\n"],
  ])("saved content %s", (_name, raw, body, content) => {
    expect(mergeClipFrontMatter(raw, body)).toBe(content);
  });
});
