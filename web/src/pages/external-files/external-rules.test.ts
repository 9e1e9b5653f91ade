import { describe, expect, it } from "vitest";
import type { ExternalFileEntry } from "../../bridge";
import { addOrReplaceEntry, isExternalMarkdownName, listedModification, openRequestAction } from "./external-rules";

const entry = (path: string, patch: Partial<ExternalFileEntry> = {}): ExternalFileEntry => ({
  file_path: path,
  file_name: path.slice(path.lastIndexOf("/") + 1),
  parent_dir: path.slice(0, path.lastIndexOf("/")),
  exists: true,
  last_opened_at: "2026-06-01T10:00:00+00:00",
  last_modified_at: "2026-06-01T09:00:00.123456789+00:00",
  ...patch,
});

describe("external files", () => {
  it.each([
    ["notes.markdown", true],
    ["README.MD", true],
    ["a.mdx", true],
    ["rule.mdc", true],
    ["todo.txt", false],
  ])("%s is Markdown here: %s", (name, markdown) => {
    expect(isExternalMarkdownName(name)).toBe(markdown);
  });

  it("replaces an entry in place and appends a new one", () => {
    const list = [entry("/a/one.md"), entry("/a/two.md")];
    const replaced = addOrReplaceEntry(list, entry("/a/one.md", { exists: false }));
    expect(replaced.map((e) => [e.file_path, e.exists])).toEqual([["/a/one.md", false], ["/a/two.md", true]]);
    expect(addOrReplaceEntry(list, entry("/b/three.txt")).map((e) => e.file_path)).toEqual(["/a/one.md", "/a/two.md", "/b/three.txt"]);
    expect(list.map((e) => e.exists)).toEqual([true, true]);
  });

  it("handles each open request once, opening unless the file is already shown", () => {
    const request = { filePath: "/a/one.md", requestId: 5 };
    expect(openRequestAction(null, null, null, "")).toBe("ignore");
    expect(openRequestAction(request, null, null, "")).toBe("open");
    expect(openRequestAction(request, 5, null, "")).toBe("ignore");
    expect(openRequestAction({ ...request, requestId: 6 }, 5, "/a/one.md", "# text")).toBe("consume");
    expect(openRequestAction({ ...request, requestId: 6 }, 5, "/a/one.md", "")).toBe("open");
    expect(openRequestAction({ filePath: "", requestId: 7 }, 5, null, "")).toBe("ignore");
  });

  it("reads the modification time of a file from a fresh listing", () => {
    const list = [entry("/a/one.md"), entry("/a/gone.md", { exists: false, last_modified_at: undefined })];
    expect(listedModification(list, "/a/one.md")).toBe("2026-06-01T09:00:00.123456789+00:00");
    expect(listedModification(list, "/a/gone.md")).toBe("");
    expect(listedModification(list, "/a/never.md")).toBe("");
  });
});
