// The tray's Quit and a session end with an unsaved edit, in the real
// application: Quit brings the hidden window forward and asks, Cancel keeps
// the edit and "Save all" saves it before the program ends; a session end
// keeps the edit, and the next start opens it again, unsaved.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WITH_ACCESSIBILITY, answerDialog, pageOf } from "./edit_pages.mjs";
import { busNameOf, clickTrayItem, closeWindow, freshHome, prepareRepository, startAttachableApp, until, windowState } from "./support.mjs";

describe("the tray's Quit and a session end with an unsaved edit", () => {
  let home;
  let root;
  const rel = "notes/manual/Quit plan.md";

  before(() => {
    home = freshHome();
    root = prepareRepository(home);
    writeFileSync(join(root, ".metadata/config.toml"), 'lang = "en"\n\n[git]\nremote = ""\nbranch = "main"\n');
    mkdirSync(join(root, "notes/manual"), { recursive: true });
    writeFileSync(join(root, rel), "---\ntitle: Quit plan\n---\n\n# Quit plan\n\nthe text\n");
  });

  after(() => {
    rmSync(home, { recursive: true, force: true });
  });

  it("asks on Quit over the hidden window: Cancel keeps the edit, Save all saves it and quits", async () => {
    const app = await startAttachableApp(home, WITH_ACCESSIBILITY);
    const pid = app.process.pid;
    const driver = await app.attach();
    try {
      const page = pageOf(driver, pid);
      await page.openDoc("Quit plan");
      await page.startEdit();
      page.type("unsaved ");
      await until("the typed words", async () => (await page.editorText())?.includes("unsaved "));

      await closeWindow("Penlore", pid);
      const bus = await until("the tray menu on the bus", () => busNameOf(pid));
      clickTrayItem(bus, "Quit");
      await until("the main window forward again", () => windowState("Penlore", pid) === "viewable");
      await answerDialog(pid, "Quit Penlore", ["Discard", "Save all", "Cancel"], "Cancel");
      assert.equal(app.process.exitCode, null, "still running");
      assert.match(await page.editorText(), /unsaved # Quit plan/);
      assert.doesNotMatch(readFileSync(join(root, rel), "utf8"), /unsaved/);

      clickTrayItem(bus, "Quit");
      await answerDialog(pid, "Quit Penlore", ["Discard", "Save all", "Cancel"], "Save all");
      assert.deepEqual(await app.exited, { code: 0, signal: null });
      assert.match(readFileSync(join(root, rel), "utf8"), /unsaved # Quit plan/);
      assert.equal(existsSync(join(root, ".metadata/unsaved_edits.json")), false, "nothing left to offer");
    } finally {
      await driver.stop();
      app.process.kill("SIGKILL");
    }
  });

  it("keeps the edit over a session end and opens it again, unsaved, at the next start", async () => {
    const first = await startAttachableApp(home, WITH_ACCESSIBILITY);
    let driver = await first.attach();
    try {
      const page = pageOf(driver, first.process.pid);
      await page.openDoc("Quit plan");
      await page.startEdit();
      page.type("over the logout ");
      await until("the edit kept on disk", () => {
        const kept = join(root, ".metadata/unsaved_edits.json");
        return existsSync(kept) && readFileSync(kept, "utf8").includes("over the logout ");
      });
      first.process.kill("SIGTERM");
      assert.deepEqual(await first.exited, { code: 0, signal: null });
    } finally {
      await driver.stop();
      first.process.kill("SIGKILL");
    }
    assert.doesNotMatch(readFileSync(join(root, rel), "utf8"), /over the logout/);

    const second = await startAttachableApp(home, WITH_ACCESSIBILITY);
    try {
      await answerDialog(second.process.pid, "Unsaved edit kept", ["Discard", "Open it again"], "Open it again");
      driver = await second.attach();
      const page = pageOf(driver, second.process.pid);
      await until("the kept edit back in its editor", async () => (await page.editorText())?.includes("over the logout ") ?? false);
      assert.doesNotMatch(readFileSync(join(root, rel), "utf8"), /over the logout/, "unsaved until the user saves it");
    } finally {
      await driver?.stop();
      second.process.kill("SIGKILL");
    }
  });
});
