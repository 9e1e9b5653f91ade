import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport } from "../bridge/memory-transport";

type Answer = () => unknown;

// A fresh store (its timer and manual-sync memory are module state) on a
// shell whose `sync_to_git` answers as the test says.
async function setup(syncToGit: Answer) {
  vi.resetModules();
  const { MemoryTransport } = await import("../bridge/memory-transport");
  const { setTransport } = await import("../bridge");
  const shell: MemoryTransport = new MemoryTransport("main", {
    sync_to_git: syncToGit,
    get_status: () => ({ initialized: true, unpushed: 0 }),
  });
  setTransport(shell);
  const { useSyncStore, listenToSyncEvents, onBackgroundSyncFailure } = await import("./sync-store");
  const failures: string[] = [];
  onBackgroundSyncFailure((message) => failures.push(message));
  listenToSyncEvents();
  await vi.advanceTimersByTimeAsync(0);
  const shown = () => [useSyncStore.getState().state, useSyncStore.getState().message];
  const syncCalls = () => shell.calls.filter((c) => c.cmd === "sync_to_git").length;
  return { shell, store: useSyncStore, failures, shown, syncCalls };
}

const after = (ms: number, outcome: { value?: string; error?: string }) => () =>
  new Promise((resolve, reject) =>
    setTimeout(() => (outcome.error === undefined ? resolve(outcome.value) : reject(outcome.error)), ms),
  );

describe("SyncStore", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.clearAllMocks();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows a quick manual sync for at least one second, then its result for three", async () => {
    const { store, shown, shell } = await setup(after(200, { value: "Synced to Git" }));
    void store.getState().triggerSync();
    await vi.advanceTimersByTimeAsync(999);
    expect(shown()).toEqual(["syncing", ""]);
    await vi.advanceTimersByTimeAsync(1);
    expect(shown()).toEqual(["success", "Synced to Git"]);
    expect(store.getState().isSuccess).toBe(true);
    expect(shell.calls.filter((c) => c.cmd === "get_status")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(2999);
    expect(shown()[0]).toBe("success");
    await vi.advanceTimersByTimeAsync(1);
    expect(shown()).toEqual(["idle", ""]);
  });

  it("shows a manual failure's text for five seconds", async () => {
    const { store, shown } = await setup(after(1500, { error: "Push failed: 2 commits unpushed" }));
    void store.getState().triggerSync();
    await vi.advanceTimersByTimeAsync(1500);
    expect(shown()).toEqual(["failed", "Push failed: 2 commits unpushed"]);
    await vi.advanceTimersByTimeAsync(4999);
    expect(shown()[0]).toBe("failed");
    await vi.advanceTimersByTimeAsync(1);
    expect(shown()[0]).toBe("idle");
  });

  it("starts one sync_to_git for a double click", async () => {
    const { store, syncCalls } = await setup(after(50, { value: "No changes" }));
    void store.getState().triggerSync();
    void store.getState().triggerSync();
    await vi.advanceTimersByTimeAsync(1000);
    expect(syncCalls()).toBe(1);
  });

  it.each([
    ["a failure without a message", { ok: false, message: "" }, ["failed", "Sync failed"], true],
    ["a failure with its message", { ok: false, message: "Push failed: denied" }, ["failed", "Push failed: denied"], true],
    ["a success without a message", { ok: true, message: "" }, ["success", "Synced"], false],
    ["a success with its message", { ok: true, message: "Pushed" }, ["success", "Pushed"], false],
  ])("shows a background sync's end: %s", async (_name, payload, expected, notified) => {
    const { shell, shown, failures } = await setup(after(0, { value: "" }));
    shell.deliver("git-sync-start", null);
    expect(shown()).toEqual(["syncing", ""]);
    shell.deliver("git-sync-end", payload);
    expect(shown()).toEqual(expected);
    expect(failures).toEqual(notified ? [payload.message] : []);
    await vi.advanceTimersByTimeAsync(3000);
    expect(shown()[0]).toBe("idle");
  });

  it.each([
    ["a failure", false,
      "Network connection failed. Check the network connection or proxy settings. Details: ssh: connect to host 127.0.0.1 port 22: Connection refused"],
    ["a sync that went through and names what it left out", true,
      "Synced to Git. Not committed: notes/big.bin (larger than 64 MiB; keep it outside Penlore's folder)"],
  ])("keeps %s, longer than a line, until it is dismissed, from either path", async (_name, ok, long) => {
    const state = ok ? "success" : "failed";
    const { store, shell, shown } = await setup(after(100, ok ? { value: long } : { error: long }));
    shell.deliver("git-sync-start", null);
    shell.deliver("git-sync-end", { ok, message: long });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shown()).toEqual([state, long]);
    store.getState().dismiss();
    expect(shown()).toEqual(["idle", ""]);

    void store.getState().triggerSync();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shown()).toEqual([state, long]);
    store.getState().dismiss();
    expect(shown()).toEqual(["idle", ""]);
  });

  it.each([
    // what the manual sync answers, the background end inside its first second, what is shown
    ["a manual failure outlasts a background success", { error: "Pull failed: 1 commits behind" }, { ok: true, message: "Pushed" },
      ["failed", "Pull failed: 1 commits behind"]],
    ["a manual success outlasts a background success", { value: "Synced to Git" }, { ok: true, message: "Pushed" },
      ["success", "Synced to Git"]],
    ["a background failure outlasts a manual success", { value: "Synced to Git" }, { ok: false, message: "Push failed: x" },
      ["failed", "Push failed: x"]],
  ])("%s", async (_name, manualOutcome, background, expected) => {
    for (const manualTakes of [100, 600]) {
      // The background end comes at 300 ms: once while the manual sync waits
      // for its minimum, once while sync_to_git still runs.
      const { store, shell, shown } = await setup(after(manualTakes, manualOutcome));
      void store.getState().triggerSync();
      await vi.advanceTimersByTimeAsync(300);
      shell.deliver("git-sync-end", background);
      await vi.advanceTimersByTimeAsync(1000);
      expect(shown(), `manual sync taking ${manualTakes} ms`).toEqual(expected);
    }
  });

  it("does not fall back to idle while a new sync runs", async () => {
    const { shell, shown } = await setup(after(0, { value: "" }));
    shell.deliver("git-sync-end", { ok: true, message: "Pushed" });
    await vi.advanceTimersByTimeAsync(2000);
    shell.deliver("git-sync-start", null);
    await vi.advanceTimersByTimeAsync(5000);
    expect(shown()[0]).toBe("syncing");
  });

  it("keeps the last status when get_status fails", async () => {
    const { store, shell } = await setup(after(0, { value: "" }));
    const before = store.getState().gitStatus;
    expect(before).toEqual({ initialized: true, unpushed: 0 });
    (shell as unknown as { handlers: Record<string, Answer> }).handlers.get_status = () => {
      throw "index busy";
    };
    await store.getState().refreshGitStatus();
    expect(store.getState().gitStatus).toBe(before);
  });

  it("holds the running sync's progress until the sync ends, and none while idle", async () => {
    const { store, shell } = await setup(after(200, { value: "Synced to Git" }));
    shell.deliver("git-sync-progress", { stage: "receiving", done: 1, total: 4 });
    expect(store.getState().progress).toBeNull();
    shell.deliver("git-sync-start", null);
    shell.deliver("git-sync-progress", { stage: "writing", done: 3, total: 4 });
    expect(store.getState().progress).toEqual({ progress: { stage: "writing", done: 3, total: 4 }, sentAt: null });
    shell.deliver("git-sync-progress", { stage: "sending", done: 2, total: 2 });
    expect(store.getState().progress?.sentAt).toEqual(expect.any(Number));
    shell.deliver("git-sync-end", { ok: true, message: "Synced" });
    expect(store.getState().progress).toBeNull();
  });
});
