import { beforeEach, describe, expect, it } from "vitest";
import { emit, getAllWindows, getCurrentWindow, invoke, listen, once, setTransport, type CommandName } from ".";
import { MemoryTransport } from "./memory-transport";
import { createShellTransport } from "./transport";

// A stand-in for the shell's injected bridge script, speaking the DOM-event
// protocol on a plain EventTarget.
function fakeShellBridge(label: string, answer: (cmd: string, args: unknown) => [boolean, unknown]) {
  const target = new EventTarget();
  const send = (type: string, body: unknown) =>
    target.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(body) }));
  target.addEventListener("penlore:hello", () => send("penlore:ready", { label }));
  target.addEventListener("penlore:request", (e) => {
    const { id, cmd, args } = JSON.parse((e as CustomEvent<string>).detail);
    const [ok, result] = answer(cmd, args);
    queueMicrotask(() => send("penlore:response", ok ? { id, ok, value: result } : { id, ok, error: result }));
  });
  return { target, send };
}

describe("shell transport", () => {
  it("learns its window label from the bridge", () => {
    const { target } = fakeShellBridge("quick-paste", () => [true, null]);
    expect(createShellTransport(target).label).toBe("quick-paste");
  });

  it("fails clearly where no bridge answers", () => {
    expect(() => createShellTransport(new EventTarget())).toThrow("desktop bridge is not available");
  });

  it.each([
    ["resolves with the value", true, { a: [1, "x"] }],
    ["resolves null for nothing", true, null],
  ])("%s", async (_name, ok, value) => {
    const { target } = fakeShellBridge("main", () => [ok, value]);
    await expect(createShellTransport(target).request("x", {})).resolves.toEqual(value);
  });

  it("rejects with the error text unchanged", async () => {
    const text = 'Command nope not found "quoted"\nline';
    const { target } = fakeShellBridge("main", () => [false, text]);
    await expect(createShellTransport(target).request("nope", {})).rejects.toBe(text);
  });

  it("matches answers to their requests when they come back out of order", async () => {
    const target = new EventTarget();
    const requests: Array<{ id: number; cmd: string }> = [];
    target.addEventListener("penlore:hello", () =>
      target.dispatchEvent(new CustomEvent("penlore:ready", { detail: JSON.stringify({ label: "main" }) })),
    );
    target.addEventListener("penlore:request", (e) => requests.push(JSON.parse((e as CustomEvent<string>).detail)));
    const t = createShellTransport(target);
    const first = t.request("first", {});
    const second = t.request("second", {});
    for (const r of [...requests].reverse()) {
      target.dispatchEvent(
        new CustomEvent("penlore:response", { detail: JSON.stringify({ id: r.id, ok: true, value: r.cmd }) }),
      );
    }
    await expect(first).resolves.toBe("first");
    await expect(second).resolves.toBe("second");
  });

  it("hands events to the installed receiver", () => {
    const { target, send } = fakeShellBridge("main", () => [true, null]);
    const t = createShellTransport(target);
    const got: unknown[] = [];
    t.onEvent((m) => got.push(m));
    send("penlore:event", { event: "files-changed", payload: { folder: "notes" }, handlers: [3] });
    expect(got).toEqual([{ event: "files-changed", payload: { folder: "notes" }, handlers: [3] }]);
  });
});

describe("invoke, events and windows", () => {
  let shell: MemoryTransport;
  beforeEach(() => {
    shell = new MemoryTransport("main", {
      get_runtime_info: () => ({ family: "desktop", os: "linux" }),
      "plugin:window|get_all_windows": () => ["main", "quick-paste"],
    });
    setTransport(shell);
  });

  it("passes name and arguments through", async () => {
    await expect(invoke("read_file", { filePath: "notes/a.md" })).rejects.toBe("Command read_file not found");
    await expect(invoke("get_runtime_info")).resolves.toEqual({ family: "desktop", os: "linux" });
    expect(shell.calls).toEqual([
      { cmd: "read_file", args: { filePath: "notes/a.md" } },
      { cmd: "get_runtime_info", args: {} },
    ]);
  });

  it("rejects an unknown command with the shell's text", async () => {
    await expect(invoke("nope" as CommandName)).rejects.toBe("Command nope not found");
  });

  it("delivers an event to its listener until unlisten", async () => {
    const seen: unknown[] = [];
    const unlisten = await listen("files-changed", (e) => seen.push(e.payload.folder));
    shell.deliver("files-changed", { folder: "notes" });
    shell.deliver("git-sync-start", null);
    await unlisten();
    shell.deliver("files-changed", { folder: "clips" });
    expect(seen).toEqual(["notes"]);
    expect(shell.listenerCount("files-changed")).toBe(0);
  });

  it("hands a listener the events the shell sent before the page had its id", async () => {
    // The shell sends a listener's events from the moment it gives out the
    // id; the answer that brings the id to the page can come after them.
    const seen: unknown[] = [];
    const listening = listen("quit-requested", (e) => seen.push(e.event));
    const other = listen("session-ending", (e) => seen.push(e.event));
    shell.deliver("quit-requested", null);
    shell.deliver("quit-requested", null);
    await listening;
    shell.deliver("quit-requested", null);
    expect(seen).toEqual(["quit-requested", "quit-requested", "quit-requested"]);
    await other;
    shell.deliver("session-ending", null);
    expect(seen.at(-1)).toBe("session-ending");
  });

  it("once stops after the first event, one sent before its id came back too", async () => {
    const seen: unknown[] = [];
    const listening = once("tray-toggle-clipboard", (e) => seen.push(e.payload?.action));
    shell.deliver("tray-toggle-clipboard", { action: "start" });
    await listening;
    shell.deliver("tray-toggle-clipboard", { action: "stop" });
    expect(seen).toEqual(["start"]);
    expect(shell.listenerCount("tray-toggle-clipboard")).toBe(0);
  });

  it("once stops after the first event", async () => {
    const seen: unknown[] = [];
    await once("tray-toggle-clipboard", (e) => seen.push(e.event));
    shell.deliver("tray-toggle-clipboard", null);
    await Promise.resolve();
    shell.deliver("tray-toggle-clipboard", null);
    expect(seen).toEqual(["tray-toggle-clipboard"]);
  });

  it("emit reaches listeners through the shell", async () => {
    const seen: unknown[] = [];
    await listen("quick-paste-open-page", (e) => seen.push(e.payload));
    await emit("quick-paste-open-page", { page: "notes" });
    expect(seen).toEqual([{ page: "notes" }]);
  });

  it("window handles carry their label", async () => {
    expect(getCurrentWindow().label).toBe("main");
    expect((await getAllWindows()).map((w) => w.label)).toEqual(["main", "quick-paste"]);
    await expect(getCurrentWindow().show()).rejects.toBe("Command plugin:window|show not found");
    expect(shell.calls.at(-1)).toEqual({ cmd: "plugin:window|show", args: { label: "main" } });
  });
});

describe("the command map", () => {
  it("lets the compiler check names, arguments and results", async () => {
    setTransport(new MemoryTransport("main", { get_status: () => ({ initialized: false }) }));
    const status = await invoke("get_status");
    expect(status.initialized).toBe(false);
    // @ts-expect-error a command that needs arguments is refused without them
    void invoke("read_file").catch(() => {});
    // @ts-expect-error arguments go by their camelCase names
    void invoke("read_file", { file_path: "x" }).catch(() => {});
    // @ts-expect-error an unknown command name is refused
    void invoke("no_such_command").catch(() => {});
  });
});
