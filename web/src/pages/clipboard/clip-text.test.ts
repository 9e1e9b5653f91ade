import { describe, expect, it } from "vitest";
import { clipCopyContent, mergeClipFrontMatter, rebaseClipImageLinks, stripClipFrontMatter } from "./clip-text";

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

describe("rebaseClipImageLinks", () => {
  const PATH = "clips/2026-06-01/10-00-00-shot.md";
  it.each([
    ["a name beside the clip", "![Screenshot](10-00-00-shot.png)", "![Screenshot](clips/2026-06-01/10-00-00-shot.png)"],
    ["a target with a title", '![a](pic.png "title")', '![a](clips/2026-06-01/pic.png "title")'],
    ["a sub-folder", "![a](img/pic.png)", "![a](clips/2026-06-01/img/pic.png)"],
    ["two images", "![a](x.png) and ![b](y.png)", "![a](clips/2026-06-01/x.png) and ![b](clips/2026-06-01/y.png)"],
    ["a web address", "![a](https://example.com/x.png)", "![a](https://example.com/x.png)"],
    ["a data address", "![a](data:image/png;base64,AAAA)", "![a](data:image/png;base64,AAAA)"],
    ["an absolute path", "![a](/tmp/x.png)", "![a](/tmp/x.png)"],
    ["a repository path", "![a](imports/x.png) ![b](clips/y.png) ![c](notes/z.png)", "![a](imports/x.png) ![b](clips/y.png) ![c](notes/z.png)"],
    ["a plain link is no image", "[a](x.png)", "[a](x.png)"],
    ["an empty target", "![a]()", "![a]()"],
  ])("%s", (_name, body, rebased) => {
    expect(rebaseClipImageLinks(body, PATH)).toBe(rebased);
  });

  it("changes nothing for a clip at the top of the repository", () => {
    expect(rebaseClipImageLinks("![a](x.png)", "x.md")).toBe("![a](x.png)");
  });
});

describe("what copying a clip puts on the clipboard", () => {
  const clip = "clips/2026-06-02/10-00-00-screenshot.md";
  it.each([
    ["a screenshot: its picture beside the clip", "---\nsource: clipboard-image\n---\n\n![screenshot](10-00-00-screenshot.png)\n", { imagePath: "clips/2026-06-02/10-00-00-screenshot.png" }],
    ["a picture named from the top", "![s](/clips/x/a.png)", { imagePath: "clips/x/a.png" }],
    ["a web picture is text", "![s](https://x.org/a.png)", "![s](https://x.org/a.png)"],
    ["text around a picture is text", "see ![s](a.png) here", "see ![s](a.png) here"],
    ["a text clip's body", RAW, "body line"],
    ["an empty clip: the text shown", "", "shown"],
  ])("%s", (_name, raw, copy) => {
    expect(clipCopyContent(clip, raw, "shown")).toEqual(copy);
  });
});
