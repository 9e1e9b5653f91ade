// End-to-end tests of the real application under Xvfb with a session bus of
// its own (run_e2e.sh sets them up). The page tests drive the real web view
// through WebKitWebDriver, which starts `penlore-desktop` with the automation test
// switch; the tray and window tests start `penlore-desktop` directly and click the
// tray menu over D-Bus as a tray host would.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { join, relative } from "node:path";
import {
  busNameOf,
  clickTrayItem,
  closeWindow,
  envWithHome,
  freshHome,
  listFiles,
  PENLORE,
  processTreeMemory,
  programEnd,
  removeHome,
  screenshotThemes,
  startApp,
  startAttachableApp,
  stopProgram,
  trayMenu,
  until,
  WEB_DIST,
  windowState,
} from "./support.mjs";

describe("the real page in the real web view", () => {
  let app;
  let driver;

  before(async () => {
    app = await startApp();
    driver = app.driver;
    const memory = app.pid ? processTreeMemory(app.pid) : { rssKb: 0, pssKb: 0, names: [] };
    console.log(`[measure] launch to the page's first answer: ${app.firstAnswerMs} ms`);
    console.log(`[measure] memory of ${memory.names.join(", ")}: ` +
      `${Math.round(memory.pssKb / 1024)} MiB proportional (PSS), ${Math.round(memory.rssKb / 1024)} MiB resident (RSS, shared pages counted per process)`);
  });

  after(async () => {
    await app?.stop();
  });

  it("shows the setup wizard without a sidebar in a fresh home, with the bridge ready", async () => {
    await until("the setup wizard", () => driver.execute(
      "return document.querySelector(\"[data-page='setup']\") !== null && document.querySelector('.plx-sidebar') === null"));
    assert.equal(await driver.execute("return document.title"), "Penlore");
    assert.match(await driver.execute("return location.href"), /^penlore:\/\/localhost\/index\.html\?v=1\.0\.112$/);
    await screenshotThemes(driver, "penlore-main-window");
  });

  it("loads the bundled monospace font from the program in every weight", async () => {
    const loaded = await driver.executeAsync(`
      const done = arguments[0];
      Promise.all([400, 500, 600, 700].map((w) => document.fonts.load(w + ' 16px "JetBrains Mono"', "x = 1")))
        .then((faces) => done(faces.map((list) => list.length)), (e) => done(String(e)));
    `);
    assert.deepEqual(loaded, [1, 1, 1, 1]);
  });

  it("answers the application's commands", async () => {
    assert.deepEqual(await driver.call("get_runtime_platform"), { ok: true, value: "desktop" });
    assert.deepEqual(await driver.call("app_ready"), { ok: true, value: [] });
  });

  it("refuses an unknown command with its name", async () => {
    assert.deepEqual(await driver.call("no_such_command"), { ok: false, error: "Command no_such_command not found" });
  });

  it("checks component commands against the window's grants", async () => {
    assert.deepEqual(await driver.call("plugin:window|show", { label: "main" }), {
      ok: false,
      error: "Command plugin:window|show not allowed by ACL",
    });
    assert.deepEqual(await driver.call("plugin:window|get_all_windows"), { ok: true, value: ["main", "quick-paste"] });
    assert.deepEqual(await driver.call("plugin:opener|open_url", { url: "file:///etc/passwd" }), {
      ok: false,
      error: "Not allowed to open url file:///etc/passwd",
    });
  });

  it("delivers events to the page's listeners", async () => {
    const listen = await driver.call("plugin:event|listen", { event: "e2e-ping", target: { kind: "Any" } });
    assert.equal(listen.ok, true);
    const got = await driver.executeAsync(`
      const [id, done] = arguments;
      window.addEventListener("penlore:event", (e) => {
        const m = JSON.parse(e.detail);
        if (m.event === "e2e-ping" && m.handlers.includes(id)) done(m.payload);
      });
      window.dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify(
        { id: 42424242, cmd: "plugin:event|emit", args: { event: "e2e-ping", payload: { n: 1 } } }) }));
    `, [listen.value]);
    assert.deepEqual(got, { n: 1 });
  });

  it("brings events emitted by a worker thread to the page", async () => {
    const start = await driver.call("plugin:event|listen", { event: "git-sync-start", target: { kind: "Any" } });
    const end = await driver.call("plugin:event|listen", { event: "git-sync-end", target: { kind: "Any" } });
    await driver.execute(`
      window.__seen = [];
      window.addEventListener("penlore:event", (e) => {
        const m = JSON.parse(e.detail);
        if (m.event.startsWith("git-sync-")) window.__seen.push({ event: m.event, payload: m.payload });
      });`);
    // The tray's sync item runs on a thread of its own, which emits both events.
    clickTrayItem(await until("the tray menu on the bus", () => busNameOf(app.pid)), "Sync to Git");
    const seen = await until("both events in the page", async () => {
      const list = await driver.execute("return window.__seen");
      return list.length >= 2 ? list : null;
    });
    assert.deepEqual(seen, [
      { event: "git-sync-start", payload: null },
      { event: "git-sync-end", payload: { ok: false, message: "Penlore not initialized" } },
    ]);
    await driver.call("plugin:event|unlisten", { event: "git-sync-start", eventId: start.value });
    await driver.call("plugin:event|unlisten", { event: "git-sync-end", eventId: end.value });
  });

  it("shows the main window and tells the page on the global search shortcut", async () => {
    const listen = await driver.call("plugin:event|listen", { event: "global-shortcut-search", target: { kind: "Any" } });
    await driver.execute(`
      window.__shortcut = 0;
      window.addEventListener("penlore:event", (e) => {
        if (JSON.parse(e.detail).event === "global-shortcut-search") window.__shortcut += 1;
      });`);
    execFileSync("xdotool", ["key", "ctrl+shift+g"]);
    await until("the shortcut event in the page", async () => (await driver.execute("return window.__shortcut")) === 1);
    assert.equal(windowState("Penlore", app.pid), "viewable");
    await driver.call("plugin:event|unlisten", { event: "global-shortcut-search", eventId: listen.value });
  });

  it("serves the embedded files byte for byte with their types and the policy", async () => {
    const files = listFiles(WEB_DIST).map((file) => "/" + relative(WEB_DIST, file));
    const served = await driver.executeAsync(`
      const [paths, done] = arguments;
      Promise.all(paths.map(async (path) => {
        const response = await fetch(path);
        const digest = await crypto.subtle.digest("SHA-256", await response.arrayBuffer());
        return { path, status: response.status, type: response.headers.get("content-type"),
          csp: response.headers.get("content-security-policy"),
          sha256: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("") };
      })).then(done, (e) => done(String(e)));
    `, [files]);
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png",
      ".json": "application/json", ".woff2": "font/woff2", ".woff": "font/woff" };
    assert.equal(served.length, files.length);
    for (const file of served) {
      const bytes = readFileSync(join(WEB_DIST, file.path));
      assert.equal(file.status, 200, file.path);
      assert.equal(file.sha256, createHash("sha256").update(bytes).digest("hex"), file.path);
      assert.equal(file.type, types[/\.[a-z0-9]+$/.exec(file.path)[0]], file.path);
      assert.match(file.csp, /default-src 'self'; script-src 'self';/, file.path);
    }
    const missing = await driver.executeAsync(
      "fetch('/INDEX.html').then((r) => arguments[0](r.status), (e) => arguments[0](String(e)))");
    assert.equal(missing, 404);
  });

  it("refuses remote scripts under its policy", async () => {
    const outcome = await driver.executeAsync(`
      const done = arguments[0];
      const s = document.createElement("script");
      s.src = "https://example.invalid/x.js";
      s.onload = () => done("loaded");
      s.onerror = () => done("blocked");
      document.head.appendChild(s);
    `);
    assert.equal(outcome, "blocked");
  });

  it("shows desktop notifications and refuses unknown targets", async () => {
    assert.deepEqual(
      await driver.call("send_desktop_notification", { title: "Penlore e2e", target: { page: "Notes" } }),
      { ok: false, error: "Invalid notification target page: Notes" });
    assert.deepEqual(
      await driver.call("send_desktop_notification", { title: "Penlore e2e", target: { page: "search", aiRecordsTab: "x" } }),
      { ok: false, error: "Invalid notification target tab: x" });
    const before = Number(execFileSync("dunstctl", ["count", "history"]).toString()) +
      Number(execFileSync("dunstctl", ["count", "displayed"]).toString());
    assert.deepEqual(
      await driver.call("send_desktop_notification", { title: "Penlore e2e", body: "It works", target: { page: "ai-records", aiRecordsTab: "plans" } }),
      { ok: true, value: null });
    await until("the notification on the daemon", () =>
      Number(execFileSync("dunstctl", ["count", "displayed"]).toString()) +
      Number(execFileSync("dunstctl", ["count", "history"]).toString()) > before);
  });
});

describe("tray, main window and exit", () => {
  it("hides on close, shows again from the tray and quits with status 0", async () => {
    const home = freshHome();
    const app = spawn(PENLORE, [], { env: envWithHome(home), stdio: ["ignore", "ignore", "inherit"] });
    const exited = new Promise((resolve) => app.on("exit", (code, signal) => resolve({ code, signal })));
    try {
      await until("the main window", () => windowState("Penlore", app.pid) === "viewable");
      const bus = await until("the tray menu on the bus", () => busNameOf(app.pid));
      assert.deepEqual(trayMenu(bus).map((i) => i.label),
        ["Open Penlore", "Quick Paste", "Sync to Git", "Capture Conversations", "Clipboard: OFF", "Quit"]);

      await closeWindow("Penlore", app.pid);
      assert.equal(app.exitCode, null);

      clickTrayItem(bus, "Open Penlore");
      await until("the main window shown", () => windowState("Penlore", app.pid) === "viewable");

      const quit = clickTrayItem(bus, "Quit");
      assert.deepEqual(await programEnd({ pid: app.pid, exited, home }, quit), { code: 0, signal: null });
    } finally {
      await stopProgram({ process: app, exited, home });
      await removeHome(home);
    }
  });
});

describe("the end of a WebDriver session", () => {
  it("leaves the application running: its tray answers, a new session drives its page, and it quits with status 0", async () => {
    const home = freshHome();
    const app = await startAttachableApp(home);
    try {
      let bus = null;
      for (const session of ["first", "second"]) {
        const driver = await app.attach();
        try {
          assert.deepEqual(await driver.call("get_runtime_platform"), { ok: true, value: "desktop" }, session);
        } finally {
          // Ends the session: WebKitWebDriver closes the windows it drives
          // and leaves the program.
          await driver.stop();
        }
        bus = await until(`the tray on the bus after the ${session} session`, () => busNameOf(app.process.pid));
        assert.equal(trayMenu(bus).at(-1)?.label, "Quit");
      }
      const quit = clickTrayItem(bus, "Quit");
      assert.deepEqual(await programEnd(app, quit), { code: 0, signal: null });
    } finally {
      await stopProgram(app);
      await removeHome(home);
    }
  });
});

