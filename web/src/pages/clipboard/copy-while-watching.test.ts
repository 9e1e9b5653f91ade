import { describe, expect, it, vi } from "vitest";
import type { invoke } from "../../bridge";
import { copyWhileWatching, WATCH_RESTART_DELAY_MS } from "./copy-while-watching";

// A shell whose answers the case gives; records the calls and the waits in one order.
function shell(failing: Partial<Record<string, string>> = {}) {
  const steps: string[] = [];
  const run = vi.fn(async (cmd: string) => {
    steps.push(cmd);
    if (failing[cmd]) throw failing[cmd];
    return null;
  }) as unknown as typeof invoke;
  const wait = async (ms: number) => void steps.push(`wait ${ms}`);
  return { steps, deps: { invoke: run, wait } };
}

const WRITE = "plugin:clipboard-manager|write_text";

describe("copyWhileWatching", () => {
  it.each([
    ["watcher stopped: only the write", false, {}, [WRITE], null, false],
    ["watcher running: stop, write, 200 ms, start", true, {}, ["stop_clipboard_watch", WRITE, `wait ${WATCH_RESTART_DELAY_MS}`, "start_clipboard_watch"], null, true],
    ["write fails: the watcher still comes back", true, { [WRITE]: "no clipboard" }, ["stop_clipboard_watch", WRITE, "wait 200", "start_clipboard_watch"], "no clipboard", true],
    ["stop fails: written, not restarted", true, { stop_clipboard_watch: "stop failed" }, ["stop_clipboard_watch", WRITE], "stop failed", false],
    ["start fails: reported after the callback", true, { start_clipboard_watch: "not initialized" }, ["stop_clipboard_watch", WRITE, "wait 200", "start_clipboard_watch"], "not initialized", true],
    ["watcher stopped, write fails", false, { [WRITE]: "denied" }, [WRITE], "denied", false],
  ])("%s", async (_name, watching, failing, steps, error, restarted) => {
    const { steps: seen, deps } = shell(failing);
    const afterRestart = vi.fn();
    const copying = copyWhileWatching(deps, "text", watching, afterRestart);
    if (error) await expect(copying).rejects.toBe(error);
    else await expect(copying).resolves.toBeUndefined();
    expect(seen).toEqual(steps);
    expect(afterRestart).toHaveBeenCalledTimes(restarted ? 1 : 0);
  });

  it("writes the text it is given, and a picture through the desktop side", async () => {
    const { deps, steps } = shell();
    await copyWhileWatching(deps, "exact text\n", true);
    expect(deps.invoke).toHaveBeenCalledWith(WRITE, { text: "exact text\n" });
    await copyWhileWatching(deps, { imagePath: "clips/d/a.png" }, true);
    expect(deps.invoke).toHaveBeenCalledWith("copy_clip_image", { filePath: "clips/d/a.png" });
    expect(steps.slice(4)).toEqual(["stop_clipboard_watch", "copy_clip_image", "wait 200", "start_clipboard_watch"]);
  });

  it("waits 200 ms of real time before the restart", async () => {
    vi.useFakeTimers();
    try {
      const calls: string[] = [];
      const run = (async (cmd: string) => void calls.push(cmd)) as unknown as typeof invoke;
      const copying = copyWhileWatching({ invoke: run }, "t", true);
      await vi.advanceTimersByTimeAsync(199);
      expect(calls).not.toContain("start_clipboard_watch");
      await vi.advanceTimersByTimeAsync(1);
      await copying;
      expect(calls.at(-1)).toBe("start_clipboard_watch");
    } finally {
      vi.useRealTimers();
    }
  });
});
