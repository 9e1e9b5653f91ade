// @vitest-environment happy-dom
import { beforeAll, describe, expect, it } from "vitest";
import type { NoteEntry } from "../../bridge";
import { setTransport } from "../../bridge";
import { MemoryTransport } from "../../bridge/memory-transport";
import { renderHook } from "../../test-support/render-hook";
import { useAiConfigPage } from "./useAiConfigPage";

const entry = (path: string): NoteEntry => ({ name: path.split("/").pop()!, path, source_type: "config", modified: "", size: 1, preview: "", modifiedTs: 0 });

beforeAll(async () => {
  await import("./useAiConfigPage");
}, 180_000);

describe("the AI configuration page's model", () => {
  it("lists the chosen group, lets only the newest listing in and opens a file", async () => {
    // Claude's memory answers only when the test lets it, after Cursor's rules.
    let releaseMemory: () => void = () => {};
    const shell = new MemoryTransport("main", {
      list_files: ({ folder }) =>
        folder === "claude-config/memory"
          ? new Promise((resolve) => (releaseMemory = () => resolve([entry("claude-config/memory/m.md")])))
          : folder === "cursor-config/rules"
            ? [entry("cursor-config/rules/r.mdc")]
            : [],
      read_file: ({ filePath }) => `text of ${String(filePath)}`,
    });
    setTransport(shell);
    const page = await renderHook(useAiConfigPage, true);
    expect([page.current.source, page.current.tab, page.current.loading]).toEqual(["claude", "memory", true]);

    await page.run(() => page.current.choose({ source: "cursor" }));
    expect([page.current.source, page.current.tab]).toEqual(["cursor", "rules"]);
    expect(page.current.files.map((e) => e.path)).toEqual(["cursor-config/rules/r.mdc"]);
    await page.run(() => releaseMemory());
    expect(page.current.files.map((e) => e.path)).toEqual(["cursor-config/rules/r.mdc"]);
    expect(page.current.loading).toBe(false);

    await page.run(() => page.current.select("cursor-config/rules/r.mdc"));
    expect([page.current.selected, page.current.content]).toEqual(["cursor-config/rules/r.mdc", "text of cursor-config/rules/r.mdc"]);
    await page.run(() => page.current.choose({ tab: "skills" }));
    expect([page.current.tab, page.current.selected, page.current.files]).toEqual(["skills", null, []]);
    await page.unmount();
  });
});
