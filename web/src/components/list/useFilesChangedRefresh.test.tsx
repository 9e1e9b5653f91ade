// @vitest-environment happy-dom
import { beforeAll, describe, expect, it, vi } from "vitest";
import { setTransport } from "../../bridge";
import { MemoryTransport } from "../../bridge/memory-transport";
import { renderHook } from "../../test-support/render-hook";
import { useFilesChangedRefresh } from "./useFilesChangedRefresh";

beforeAll(async () => {
  await import("./useFilesChangedRefresh");
}, 180_000);

describe("a list following its folders", () => {
  it.each([
    ["the clips folder hears a clip saved by the watcher", ["clips"], 1],
    ["the dashboard's folders include the clips", ["conversations", "notes", "clips", "plans"], 1],
    ["the notes do not", ["notes"], 0],
  ])("%s", async (_name, folders, refreshes) => {
    const shell = new MemoryTransport("main");
    setTransport(shell);
    const refresh = vi.fn();
    const list = await renderHook((f: string[]) => useFilesChangedRefresh(f, refresh, { debounceMs: 0 }), folders);
    await list.run(() => shell.deliver("clipboard-saved", { saved: true, path: "clips/d/a.md", preview: "a", timestamp: "10:00:00" }));
    expect(refresh).toHaveBeenCalledTimes(refreshes);
    await list.run(() => shell.deliver("files-changed", { folder: "notes" }));
    expect(refresh).toHaveBeenCalledTimes(refreshes + (folders.includes("notes") ? 1 : 0));
    await list.unmount();
    expect(shell.listenerCount("clipboard-saved")).toBe(0);
  });
});
