// The dashboard in the real application: the counters of a set-up repository,
// pictures in both themes, and the page told that the window is hidden while
// it sits in the tray (the dashboard waits with its loads then).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { busNameOf, clickTrayItem, screenshotThemes, startApp, until, windowState, X_HELPER } from "./support.mjs";

const DASHBOARD_READY = "return document.querySelectorAll('.plx-dashboard-stat').length === 5";

describe("dashboard", () => {
  let app;
  before(async () => {
    app = await startApp({ repository: true });
  });
  after(async () => {
    await app?.stop();
  });

  it("counts the repository's notes and shows itself in both themes", async () => {
    const { driver, home } = app;
    const scratch = join(home, ".penlore", "notes", "scratch");
    mkdirSync(scratch, { recursive: true });
    writeFileSync(join(scratch, "2026-06-01-first.md"), "---\ntitle: First\n---\n\nA first scratch note.\n");
    await until("the dashboard", () => driver.execute(DASHBOARD_READY));
    // The watcher reports the note; the scratch counter follows.
    await until("the note counted", () => driver.execute(
      "return [...document.querySelectorAll('.plx-dashboard-stat-value')].map((v) => v.textContent)[2] === '1'"), 30000);
    await screenshotThemes(driver, "penlore-dashboard", {
      ready: "return document.querySelectorAll('.plx-dashboard-stat').length === 5 && document.querySelector(\"[data-testid='onboarding']\") !== null",
    });
  });

  it("is told the window is hidden while it sits in the tray, and visible again when shown", async () => {
    const { driver, pid } = app;
    const visibility = () => driver.execute("return document.visibilityState");
    assert.equal(await visibility(), "visible");
    let lastClose = 0;
    await until("the main window hidden", () => {
      if (windowState("Penlore", pid) === "hidden") return true;
      if (Date.now() - lastClose > 500) {
        execFileSync(X_HELPER, ["close", "Penlore", String(pid)]);
        lastClose = Date.now();
      }
      return false;
    });
    await until("the page told it is hidden", async () => (await visibility()) === "hidden");
    clickTrayItem(await until("the tray menu on the bus", () => busNameOf(pid)), "Open Penlore");
    await until("the page told it is visible", async () => (await visibility()) === "visible");
    assert.equal(windowState("Penlore", pid), "viewable");
  });
});
