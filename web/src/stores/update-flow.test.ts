import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { DesktopSettings } from "../bridge";
import { installStorage } from "../test-support/storage";

type Handler = (args: Record<string, unknown>) => unknown;

// A fresh store on a shell answering the updater's, the process's and the
// dialog's commands as the test says; every log line is kept.
async function setup(handlers: Record<string, Handler>) {
  installStorage({});
  vi.stubGlobal("matchMedia", () => ({ matches: false }));
  vi.resetModules();
  const { MemoryTransport } = await import("../bridge/memory-transport");
  const { setTransport } = await import("../bridge");
  const logged: string[] = [];
  const shell = new MemoryTransport("main", {
    "plugin:log|log": (a) => void logged.push(`${a.level} ${a.message}`),
    ...handlers,
  });
  setTransport(shell);
  const { useAppStore } = await import("./app-store");
  const dirty = (await import("./kept-edits-store")).useKeptEditsStore.getState();
  // The window's shell answers the restart question (app/update-restart.ts).
  (await import("../app/update-restart")).confirmUpdateRestarts(useAppStore);
  const statuses: string[] = [];
  const progress: number[] = [];
  useAppStore.subscribe((s, p) => {
    if (s.updateStatus !== p.updateStatus) statuses.push(s.updateStatus);
    if (s.updateProgress !== p.updateProgress) progress.push(s.updateProgress);
  });
  const calls = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd);
  return { shell, store: useAppStore, logged, statuses, progress, calls, dirty };
}

const after = (ms: number, answer: () => unknown) => () =>
  new Promise((resolve, reject) =>
    setTimeout(() => {
      try {
        resolve(answer());
      } catch (error) {
        reject(error);
      }
    }, ms),
  );

const settings = (proxy_mode: DesktopSettings["proxy_mode"], proxy_url: string) =>
  ({ proxy_mode, proxy_url }) as DesktopSettings;

// The first load of the store's modules is their slow transform; on a busy
// machine it must not count against the first test's time.
beforeAll(async () => {
  installStorage({});
  await Promise.all([import("./app-store"), import("../app/update-restart")]);
}, 180_000);

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("checkForUpdates", () => {
  it("offers a newer version", async () => {
    const { store, logged, statuses, calls } = await setup({
      "plugin:updater|check": after(120, () => ({ rid: 1, version: "1.0.113" })),
    });
    const done = store.getState().checkForUpdates();
    await vi.advanceTimersByTimeAsync(120);
    await done;
    expect(statuses).toEqual(["checking", "available"]);
    expect(store.getState().updateVersion).toBe("1.0.113");
    expect(calls("plugin:updater|check")[0].args).toEqual({ timeout: 15000 });
    expect(logged).toEqual([
      "3 [updater] check start (timeout_ms=15000, endpoints from the application context)",
      "3 [updater] check ok in 120ms: available version=1.0.113",
    ]);
  });

  it("says up to date when nothing is newer", async () => {
    const { store, logged } = await setup({ "plugin:updater|check": after(40, () => null) });
    store.setState({ updateVersion: "1.0.113" });
    const done = store.getState().checkForUpdates();
    await vi.advanceTimersByTimeAsync(40);
    await done;
    expect(store.getState().updateStatus).toBe("upToDate");
    expect(store.getState().updateVersion).toBeNull();
    expect(logged[1]).toBe("3 [updater] check ok in 40ms: already latest");
  });

  it.each([
    ["a text", "Updates are not configured in this build", "Updates are not configured in this build"],
    ["an error object", new TypeError("failed to fetch"), "TypeError: failed to fetch"],
  ])("shows a failure given as %s and logs it as an error", async (_what, thrown, text) => {
    const { store, logged } = await setup({
      "plugin:updater|check": after(7, () => {
        throw thrown;
      }),
    });
    store.setState({ updateError: "old" });
    const done = store.getState().checkForUpdates();
    expect(store.getState().updateError).toBeNull();
    await vi.advanceTimersByTimeAsync(7);
    await done;
    expect(store.getState().updateStatus).toBe("error");
    expect(store.getState().updateError).toBe(text);
    expect(logged[1]).toBe(`5 [updater] check failed after 7ms: ${text}`);
  });

  it.each([
    ["custom with an address", settings("custom", "http://proxy:8080"), { timeout: 15000, proxy: "http://proxy:8080" }],
    ["custom without an address", settings("custom", ""), { timeout: 15000 }],
    ["system", settings("system", "http://proxy:8080"), { timeout: 15000 }],
    ["none", settings("none", ""), { timeout: 15000 }],
    ["unknown settings", null, { timeout: 15000 }],
  ])("passes a proxy only for a custom one (%s)", async (_what, stored, args) => {
    const { store, calls } = await setup({ "plugin:updater|check": () => null });
    store.setState({ settings: stored });
    await store.getState().checkForUpdates();
    expect(calls("plugin:updater|check")[0].args).toEqual(args);
  });

  it("writes to the console when the log component fails", async () => {
    const { store } = await setup({
      "plugin:log|log": () => {
        throw "no log";
      },
      "plugin:updater|check": () => null,
    });
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    await store.getState().checkForUpdates();
    await vi.advanceTimersByTimeAsync(0);
    expect(info).toHaveBeenCalledWith("[updater] check ok in 0ms: already latest");
  });
});

describe("installUpdate", () => {
  // A download that reports through the channel it was given.
  const download =
    (messages: unknown[], deliver: (channel: string, message: unknown) => void, outcome: () => unknown = () => null) =>
    (args: Record<string, unknown>) => {
      for (const message of messages) deliver(String(args.onEvent), message);
      return outcome();
    };

  async function install(messages: unknown[], extra: Record<string, Handler> = {}) {
    let deliver: (channel: string, message: unknown) => void = () => {};
    const env = await setup({
      "plugin:updater|check": () => ({ rid: 7, version: "1.0.113" }),
      "plugin:updater|download_and_install": (a) => download(messages, deliver)(a),
      "plugin:process|restart": () => null,
      ...extra,
    });
    deliver = (channel, message) => env.shell.deliver(channel, message);
    env.store.setState({ updateStatus: "available", updateVersion: "1.0.113" });
    await env.store.getState().installUpdate();
    return env;
  }

  it("downloads with progress, logs each step and restarts", async () => {
    const { store, logged, statuses, progress, calls, shell } = await install([
      { event: "Started", data: { contentLength: 1000 } },
      { event: "Progress", data: { chunkLength: 250 } },
      { event: "Progress", data: { chunkLength: 301 } },
      { event: "Finished" },
    ]);
    expect(statuses).toEqual(["available", "downloading"]);
    expect(progress).toEqual([25, 55, 100]);
    const args = calls("plugin:updater|download_and_install")[0].args;
    expect(args).toMatchObject({ rid: 7, timeout: 600000 });
    expect(calls("plugin:process|restart")).toHaveLength(1);
    expect(logged).toEqual([
      "3 [updater] install: re-check start (timeout_ms=15000)",
      "3 [updater] install: download+install start version=1.0.113 (download_timeout_ms=600000)",
      "3 [updater] install: download started content_length=1000",
      "3 [updater] install: download finished, invoking install/relaunch",
    ]);
    expect(store.getState().updateStatus).toBe("downloading");
    // The channel is closed once the download answered.
    expect(shell.listenerCount(String(args.onEvent))).toBe(0);
  });

  it("shows 0 while the length is unknown and never passes 100", async () => {
    const unknown = await install([
      { event: "Started", data: { contentLength: null } },
      { event: "Progress", data: { chunkLength: 500 } },
    ]);
    expect(unknown.logged[2]).toBe("3 [updater] install: download started content_length=unknown");
    expect(unknown.progress).toEqual([]);

    const overrun = await install([
      { event: "Started", data: { contentLength: 100 } },
      { event: "Progress", data: { chunkLength: 60 } },
      { event: "Progress", data: { chunkLength: 60 } },
    ]);
    expect(overrun.progress).toEqual([60, 100]);
  });

  it("stops as up to date when the re-check finds nothing", async () => {
    const { store, logged, calls } = await install([], { "plugin:updater|check": () => null });
    expect(store.getState().updateStatus).toBe("upToDate");
    expect(store.getState().updateVersion).toBeNull();
    expect(logged[1]).toBe("4 [updater] install: re-check found no update after 0ms, abort");
    expect(calls("plugin:updater|download_and_install")).toHaveLength(0);
  });

  const failsAfter30 = (text: string) =>
    after(30, () => {
      throw text;
    });

  it.each([
    ["the re-check", "plugin:updater|check", "Could not fetch the release manifest: x"],
    ["the download", "plugin:updater|download_and_install", "The update's signature does not match the downloaded file"],
    ["the restart", "plugin:process|restart", "restart failed: No such file or directory"],
  ])("ends in the error state when %s fails", async (what, failing, text) => {
    const { store, logged, calls } = await setup({
      "plugin:updater|check": () => ({ rid: 7, version: "1.0.113" }),
      "plugin:updater|download_and_install": () => null,
      "plugin:process|restart": () => null,
      [failing]: failsAfter30(text),
    });
    const done = store.getState().installUpdate();
    await vi.advanceTimersByTimeAsync(30);
    await done;
    expect(store.getState().updateStatus).toBe("error");
    expect(store.getState().updateError).toBe(text);
    expect(logged.at(-1)).toBe(`5 [updater] install failed after 30ms: ${text}`);
    if (what !== "the restart") expect(calls("plugin:process|restart")).toHaveLength(0);
  });

  it("asks before a restart would drop unsaved edits", async () => {
    let answer = false;
    const editor = {};
    const env = await setup({
      "plugin:updater|check": () => ({ rid: 7, version: "1.0.113" }),
      "plugin:updater|download_and_install": () => null,
      "plugin:process|restart": () => null,
      "plugin:dialog|ask": () => answer,
    });
    env.dirty.setEditorDirty(editor, true);
    await env.store.getState().installUpdate();
    expect(env.calls("plugin:dialog|ask")).toHaveLength(1);
    expect(env.calls("plugin:process|restart")).toHaveLength(0);
    expect(env.store.getState().updateStatus).toBe("idle");
    expect(env.logged.at(-1)).toBe("4 [updater] install: restart postponed: unsaved edits");

    answer = true;
    await env.store.getState().installUpdate();
    expect(env.calls("plugin:process|restart")).toHaveLength(1);
  });

  it("starts one download for two quick clicks", async () => {
    const { store, calls } = await setup({
      "plugin:updater|check": after(50, () => ({ rid: 7, version: "1.0.113" })),
      "plugin:updater|download_and_install": () => null,
      "plugin:process|restart": () => null,
    });
    const first = store.getState().installUpdate();
    const second = store.getState().installUpdate();
    void store.getState().checkForUpdates();
    await vi.advanceTimersByTimeAsync(50);
    await Promise.all([first, second]);
    expect(calls("plugin:updater|check")).toHaveLength(1);
    expect(calls("plugin:updater|download_and_install")).toHaveLength(1);
  });
});
