import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installStorage } from "../test-support/storage";

vi.mock("../components/toast", () => ({ showToast: vi.fn(), clearToasts: vi.fn() }));

type Handler = (args: Record<string, unknown>) => unknown;

// The module keeps its de-duplication memory and permission for the page's
// life; each test loads it afresh into a window with or without the focus.
async function setup({ focused = false, handlers = {} as Record<string, Handler>, session = {} as Record<string, string> } = {}) {
  const storage = installStorage({}, session);
  vi.stubGlobal("document", { hasFocus: () => focused });
  vi.stubGlobal("window", new EventTarget());
  vi.resetModules();
  const { MemoryTransport } = await import("../bridge/memory-transport");
  const { setTransport } = await import("../bridge");
  const shell = new MemoryTransport("main", {
    "plugin:notification|is_permission_granted": () => true,
    send_desktop_notification: () => null,
    ...handlers,
  });
  setTransport(shell);
  const module = await import("./notifications");
  const { showToast, clearToasts } = await import("../components/toast");
  const sent = () => shell.calls.filter((c) => c.cmd === "send_desktop_notification").map((c) => c.args);
  return { ...module, shell, storage, sent, showToast: vi.mocked(showToast), clearToasts: vi.mocked(clearToasts) };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("notifyDesktop", () => {
  it.each([
    ["the same pair within 1.5 s shows once", [["T", "B", 0], ["T", "B", 1499]], 1],
    ["the same pair 2 s apart shows twice", [["T", "B", 0], ["T", "B", 2000]], 2],
    ["another body shows at once", [["T", "B", 0], ["T", "C", 10]], 2],
    ["a missing body counts as empty", [["T", null, 0], ["T", "", 10]], 1],
  ])("%s", async (_name, calls, shown) => {
    const { notifyDesktop, sent } = await setup();
    let clock = 0;
    for (const [title, body, at] of calls as [string, string | null, number][]) {
      await vi.advanceTimersByTimeAsync(at - clock);
      clock = at;
      await notifyDesktop(title, body);
    }
    expect(sent()).toHaveLength(shown);
  });

  it("sends the title, the body or null, and the target", async () => {
    const { notifyDesktop, sent } = await setup();
    await notifyDesktop("Penlore Sync Failed", "", { target: { page: "settings" } });
    await notifyDesktop("Penlore", "Unsupported file: /x");
    expect(sent()).toEqual([
      { title: "Penlore Sync Failed", body: null, target: { page: "settings" } },
      { title: "Penlore", body: "Unsupported file: /x", target: null },
    ]);
  });

  it("tells of a failed background sync, leading to the settings page", async () => {
    const { notifyBackgroundSyncFailures, shell, sent } = await setup();
    const { listenToSyncEvents } = await import("../stores/sync-store");
    notifyBackgroundSyncFailures();
    listenToSyncEvents();
    await vi.advanceTimersByTimeAsync(0);
    shell.deliver("git-sync-end", { ok: true, message: "Pushed" });
    shell.deliver("git-sync-end", { ok: false, message: "Push failed: denied" });
    await vi.advanceTimersByTimeAsync(0);
    expect(sent()).toEqual([{ title: "Penlore Sync Failed", body: "Push failed: denied", target: { page: "settings" } }]);
  });

  it("keeps one toast for the background sync's failures while the window has the focus, closed by the next success", async () => {
    const { notifyBackgroundSyncFailures, shell, sent, showToast, clearToasts } = await setup({ focused: true });
    const { listenToSyncEvents } = await import("../stores/sync-store");
    notifyBackgroundSyncFailures();
    listenToSyncEvents();
    await vi.advanceTimersByTimeAsync(0);
    const failure = "Network connection failed. Check the network connection or proxy settings. Details: ssh: connect to host 127.0.0.1 port 22";
    for (let i = 0; i < 3; i++) {
      shell.deliver("git-sync-end", { ok: false, message: failure });
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(sent()).toEqual([]);
    expect(showToast.mock.calls).toEqual(Array.from({ length: 3 }, () => [failure, true, { cause: "sync" }]));
    expect(clearToasts).not.toHaveBeenCalled();
    shell.deliver("git-sync-end", { ok: true, message: "Pushed" });
    await vi.advanceTimersByTimeAsync(0);
    expect(clearToasts.mock.calls).toEqual([["sync"]]);
  });

  it.each([
    ["shows nothing for an ordinary notice", {}, []],
    ["turns a failure into an error toast", { failure: true }, [["Push failed: denied", true]]],
  ])("while the window has the focus, %s", async (_name, options, toasts) => {
    const { notifyDesktop, sent, showToast } = await setup({ focused: true });
    await notifyDesktop("Penlore Sync Failed", "Push failed: denied", options);
    expect(sent()).toEqual([]);
    expect(showToast.mock.calls).toEqual(toasts);
  });

  it("drops the notification without a permission", async () => {
    const { notifyDesktop, sent } = await setup({ handlers: { "plugin:notification|is_permission_granted": () => false } });
    await notifyDesktop("T", "B");
    expect(sent()).toEqual([]);
  });

  it("falls back to a web notification carrying its target when the command fails", async () => {
    const shown: unknown[] = [];
    const { notifyDesktop } = await setup({
      handlers: {
        send_desktop_notification: () => {
          throw "notification daemon not running";
        },
      },
    });
    vi.stubGlobal(
      "Notification",
      class {
        static permission = "default";
        constructor(title: string, options: unknown) {
          shown.push([title, options]);
        }
      },
    );
    await notifyDesktop("Penlore Clipboard", "Clip saved", { target: { page: "clipboard" } });
    expect(shown).toEqual([
      ["Penlore Clipboard", { body: "Clip saved", data: { penloreNavigate: '{"page":"clipboard"}' } }],
    ]);
  });
});

describe("notification targets", () => {
  // Written when the test runs, so that the age is measured from its clock.
  const pending = (ageMs: number, target: unknown = { page: "notes", openPath: "notes/a.md" }) => () =>
    JSON.stringify({ at: Date.now() - ageMs, target });

  it.each([
    ["a target 119 s old is delivered", pending(119_000), [{ page: "notes", openPath: "notes/a.md" }]],
    ["a target 121 s old is dropped", pending(121_000), []],
    ["an invalid target is dropped", pending(0, { page: "Notes" }), []],
    ["a wrong tab is dropped", pending(0, { page: "ai-records", aiRecordsTab: "chats" }), []],
    ["unparsable text is dropped", () => "{not json", []],
    ["a parseable value of another shape is dropped", () => "[1,2]", []],
  ])("%s and the pending key removed", async (_name, stored, delivered) => {
    const { subscribeNotificationTargets, storage } = await setup({
      session: { "penlore-pending-notification-target": stored() },
    });
    const got: unknown[] = [];
    subscribeNotificationTargets((t) => got.push(t));
    expect(got).toEqual(delivered);
    expect(storage.session.getItem("penlore-pending-notification-target")).toBeNull();
  });

  it("delivers valid targets of the window and shell events until unsubscribed", async () => {
    const { subscribeNotificationTargets, dispatchNotificationTarget, shell } = await setup();
    const got: unknown[] = [];
    const stop = subscribeNotificationTargets((t) => got.push(t));
    await vi.advanceTimersByTimeAsync(0);
    dispatchNotificationTarget({ page: "search", focus: true });
    window.dispatchEvent(new CustomEvent("penlore-notification-navigate", { detail: { page: "nowhere" } }));
    shell.deliver("penlore-notification-navigate", { page: "ai-records", aiRecordsTab: "plans" });
    shell.deliver("penlore-notification-navigate", { page: "settings", focus: "yes" });
    stop();
    await vi.advanceTimersByTimeAsync(0);
    dispatchNotificationTarget({ page: "dashboard" });
    shell.deliver("penlore-notification-navigate", { page: "dashboard" });
    expect(got).toEqual([{ page: "search", focus: true }, { page: "ai-records", aiRecordsTab: "plans" }]);
    expect(shell.listenerCount("penlore-notification-navigate")).toBe(0);
  });

  it("dispatches the target of a notification the user acted on", async () => {
    const { registerNotificationActions, subscribeNotificationTargets, shell } = await setup();
    const got: unknown[] = [];
    subscribeNotificationTargets((t) => got.push(t));
    registerNotificationActions();
    registerNotificationActions();
    await vi.advanceTimersByTimeAsync(0);
    const act = (payload: unknown) => shell.deliver("notification:actionPerformed", payload);
    act({ notification: { extra: { penloreNavigate: '{"page":"clipboard"}' } } });
    act({ extra: { penloreNavigate: { page: "settings" } } });
    act({ extra: { penloreNavigate: "{broken" } });
    expect(got).toEqual([{ page: "clipboard" }, { page: "settings" }]);
    expect(shell.calls.filter((c) => c.cmd === "plugin:notification|register_listener")).toEqual([
      { cmd: "plugin:notification|register_listener", args: { event: "actionPerformed" } },
    ]);
  });
});
