import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installStorage } from "../test-support/storage";

type Handler = (args: Record<string, unknown>) => unknown;

// A fresh store (it reads storage when its module loads) on a fresh shell.
async function setup(local: Record<string, string> = {}, handlers: Record<string, Handler> = {}, prefersLight = false) {
  const storage = installStorage(local);
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: prefersLight && query === "(prefers-color-scheme: light)" }));
  vi.resetModules();
  const { MemoryTransport } = await import("../bridge/memory-transport");
  const { setTransport } = await import("../bridge");
  const shell = new MemoryTransport("main", handlers);
  setTransport(shell);
  const { useAppStore } = await import("./app-store");
  return { store: useAppStore, shell, storage };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

// The first load of the store's modules is their slow transform; on a busy
// machine it must not count against the first test's time.
beforeAll(async () => {
  installStorage();
  await import("./app-store");
}, 180_000);

describe("AppStore at start", () => {
  it.each([
    ["a stored dark theme wins over a light system", { "penlore-theme": "dark" }, true, "dark"],
    ["a stored light theme", { "penlore-theme": "light" }, false, "light"],
    ["no stored theme follows a light system", {}, true, "light"],
    ["no stored theme and a dark system", {}, false, "dark"],
    ["a stored value of another shape counts as absent", { "penlore-theme": '{"theme":"light"}' }, true, "light"],
  ])("%s", async (_name, local, prefersLight, theme) => {
    const { store } = await setup(local, {}, prefersLight);
    expect(store.getState().theme).toBe(theme);
  });

  it("reads the sidebar flag and all ten panel flags, true only for exactly \"true\"", async () => {
    const { store } = await setup({
      "penlore-layout-sidebar-collapsed": "true",
      "penlore-layout-panel-collapsed-notes": "true",
      "penlore-layout-panel-collapsed-favorites": "true",
      "penlore-layout-panel-collapsed-external-files": "true",
      "penlore-layout-panel-collapsed-plans": "TRUE",
      "penlore-layout-panel-collapsed-imports": "1",
    });
    expect(store.getState().sidebarCollapsed).toBe(true);
    expect(store.getState().collapsedPanels).toEqual({
      notes: true,
      conversations: false,
      plans: false,
      clipboard: false,
      favorites: true,
      imports: false,
      "claude-config": false,
      "editor-home": false,
      "external-files": true,
      "kept-edits": false,
    });
  });
});

describe("AppStore operations", () => {
  it("stores a toggled theme, which then wins over the system preference", async () => {
    const { store, storage } = await setup({}, {}, true);
    store.getState().toggleTheme();
    expect(store.getState().theme).toBe("dark");
    expect(storage.local.getItem("penlore-theme")).toBe("dark");
    const again = await setup({ "penlore-theme": "dark" }, {}, true);
    expect(again.store.getState().theme).toBe("dark");
  });

  it("stores layout flags as the texts true and false", async () => {
    const { store, storage } = await setup();
    store.getState().toggleSidebarCollapsed();
    store.getState().setPanelCollapsed("favorites", true);
    store.getState().setPanelCollapsed("notes", false);
    expect(storage.local.getItem("penlore-layout-sidebar-collapsed")).toBe("true");
    expect(storage.local.getItem("penlore-layout-panel-collapsed-favorites")).toBe("true");
    expect(storage.local.getItem("penlore-layout-panel-collapsed-notes")).toBe("false");
    expect(store.getState().collapsedPanels.favorites).toBe(true);
  });

  it("hands a path over once", async () => {
    const { store } = await setup();
    store.getState().setPendingOpenPath("notes/scratch/a.md");
    expect(store.getState().pendingOpenPath).toBe("notes/scratch/a.md");
    store.getState().consumePendingOpenPath();
    expect(store.getState().pendingOpenPath).toBeNull();
  });

  it("fills the store at start; a failing command leaves its field and stops nothing else", async () => {
    const settings = { proxy_mode: "system", shortcuts: {} };
    const { store, shell } = await setup({}, {
      get_runtime_info: () => ({ family: "desktop", os: "linux" }),
      get_app_meta: () => {
        throw "meta unavailable";
      },
      get_clipboard_status: () => ({ watching: true, clips_count: 3, clips_dir: "/c" }),
      get_settings: () => settings,
      get_claude_integration_status: () => true,
      get_cursor_integration_status: () => {
        throw "no cursor";
      },
      get_cli_status: () => ({ installed: false }),
    });
    await store.getState().init();
    const state = store.getState();
    expect(shell.calls[0].cmd).toBe("get_runtime_info");
    expect(state.appMeta).toBeNull();
    expect(state.clipboardStatus?.clips_count).toBe(3);
    expect(state.settings).toEqual(settings);
    expect([state.claudeEnabled, state.cursorEnabled]).toEqual([true, false]);
    expect(state.cliStatus).toEqual({ installed: false });
  });

  it("keeps the previous value when a refresh fails", async () => {
    let answer: Handler = () => ({ watching: true, clips_count: 1, clips_dir: "/c" });
    const { store } = await setup({}, { get_clipboard_status: (a) => answer(a) });
    await store.getState().refreshClipboardStatus();
    answer = () => {
      throw "watcher gone";
    };
    await store.getState().refreshClipboardStatus();
    expect(store.getState().clipboardStatus?.clips_count).toBe(1);
  });
});
