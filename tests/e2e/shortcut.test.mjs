// The global search shortcut in the real application: a new key chosen
// through set_shortcuts brings the hidden main window forward and tells the
// page, the old key no longer does, and a key another program holds is
// refused with the old one kept.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { closeWindow, startApp, until, windowState, X_HELPER } from "./support.mjs";

describe("the global search shortcut", () => {
  let app;
  let driver;

  before(async () => {
    app = await startApp({ repository: true });
    driver = app.driver;
    await driver.call("plugin:event|listen", { event: "global-shortcut-search", target: { kind: "Any" } });
    await driver.execute(`
      window.__shortcut = 0;
      window.addEventListener("penlore:event", (e) => {
        if (JSON.parse(e.detail).event === "global-shortcut-search") window.__shortcut += 1;
      });`);
  });

  after(async () => {
    await app?.stop();
  });

  const seen = () => driver.execute("return window.__shortcut");

  const hideMain = () => closeWindow("Penlore", app.pid);

  // Presses `keys` and waits for the page to count `count` presses in all.
  async function press(keys, count) {
    execFileSync("xdotool", ["key", keys]);
    await until(`the shortcut event for ${keys}`, async () => (await seen()) === count);
  }

  it("moves to a new key, which shows the hidden window, and frees the old one", async () => {
    assert.deepEqual(await driver.call("set_shortcuts", { shortcuts: { global_search: "Ctrl+Alt+J" } }),
      { ok: true, value: "ok" });
    const stored = readFileSync(join(app.home, ".penlore/.metadata/desktop_settings.toml"), "utf8");
    assert.match(stored, /global_search = "Ctrl\+Alt\+J"/);

    await hideMain();
    await press("ctrl+alt+j", 1);
    assert.equal(windowState("Penlore", app.pid), "viewable");

    // The old key first, then the new one: key events arrive in order, so a
    // count of two after both means the old key did nothing.
    await hideMain();
    execFileSync("xdotool", ["key", "ctrl+shift+g"]);
    await press("ctrl+alt+j", 2);
    assert.equal(windowState("Penlore", app.pid), "viewable");
  });

  it("refuses a key another program holds and keeps the old one", async () => {
    const holder = spawn(X_HELPER, ["grab", "<Control><Alt>p"], { stdio: ["ignore", "pipe", "inherit"] });
    try {
      await new Promise((resolve, reject) => {
        holder.stdout.on("data", (d) => String(d).includes("ready") && resolve());
        holder.on("exit", reject);
      });
      const answer = await driver.call("set_shortcuts", { shortcuts: { global_search: "Ctrl+Alt+P" } });
      assert.equal(answer.ok, false);
      assert.match(answer.error, /Ctrl\+Alt\+P/);
      const stored = readFileSync(join(app.home, ".penlore/.metadata/desktop_settings.toml"), "utf8");
      assert.match(stored, /global_search = "Ctrl\+Alt\+J"/);
      await press("ctrl+alt+j", 3);
    } finally {
      holder.kill();
    }
  });
});
