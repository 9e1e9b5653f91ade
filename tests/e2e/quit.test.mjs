// The tray's Quit and a session end with an unsaved edit, in the real
// application: Quit brings the hidden window forward and asks, Cancel keeps
// the edit and "Save all" saves it before the program ends; its questions
// name their documents and stand over their editors; a session end keeps the
// edit, and the next start opens it again, unsaved, on the kept edits page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WITH_ACCESSIBILITY, answerDialog, pageOf } from "./edit_pages.mjs";
import { keptPageOf } from "./kept_pages.mjs";
import {
  PENLORE,
  busNameOf,
  clickTrayItem,
  closeWindow,
  envWithHome,
  freshHome,
  prepareRepository,
  programEnd,
  removeHome,
  replaceFile,
  startAttachableApp,
  until,
  windowState,
} from "./support.mjs";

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

  after(async () => {
    await removeHome(home);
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
      assert.deepEqual(await programEnd(app, "the tray's Quit and Save all"), { code: 0, signal: null });
      assert.match(readFileSync(join(root, rel), "utf8"), /unsaved # Quit plan/);
      assert.equal(existsSync(join(root, ".metadata/unsaved_edits.json")), false, "nothing left to offer");
    } finally {
      await driver.stop();
      app.process.kill("SIGKILL");
    }
  });

  it("names the documents in its questions, each asked over its own editor, and says why the window stayed", async () => {
    const imported = "imports/Reading list.md";
    mkdirSync(join(root, "imports"), { recursive: true });
    writeFileSync(join(root, imported), "# Reading list\n\nbooks\n");
    const app = await startAttachableApp(home, WITH_ACCESSIBILITY);
    const pid = app.process.pid;
    const driver = await app.attach();
    try {
      const page = pageOf(driver, pid);
      const shownPage = () => page.js("return document.querySelector(\".plx-app-page-mount[data-active='true']\")?.dataset.pageId ?? null");
      const toasts = () => page.js("return [...document.querySelectorAll('.mantine-Notification-root')].map((t) => t.textContent)");
      const IMPORTS = ".plx-app-page-mount[data-page-id='imports']";
      // An edit of the imported document on its page, then one of the note on the notes page.
      await page.js(`document.querySelector(".plx-sidebar-item[data-page-id='imports']").click()`);
      await until("the imported document opened", () => page.js(`const row = [...document.querySelectorAll("${IMPORTS} .plx-file-list-item")].find((r) => r.textContent.includes("Reading list"));
        if (!row) return false; row.click(); return true;`));
      await until("the document in the reader", () => page.js(`return document.querySelector("${IMPORTS} .markdown-body") !== null`));
      await page.js("document.activeElement?.blur()");
      page.keys("ctrl+e");
      await until("the editor focused", () => page.js(`return document.activeElement === document.querySelector("${IMPORTS} .plx-code-textarea")`));
      page.type("imported edit ");
      await until("the typed words", () => page.js(`return document.querySelector("${IMPORTS} .plx-code-textarea").value.includes("imported edit ")`));
      await page.openDoc("Quit plan");
      await page.startEdit();
      page.type("planned edit ");
      await until("the typed words", async () => (await page.editorText())?.includes("planned edit "));

      // Another program changes the imported document: asked over its editor, by its name.
      replaceFile(join(root, imported), "# Reading list\n\nbooks and papers\n");
      await answerDialog(pid, "File changed", ["Reload", "Keep my edits"], "Keep my edits", {
        says: ["Reading list.md changed on disk"],
        whileShown: async () => assert.equal(await shownPage(), "imports"),
      });
      await page.js(`document.querySelector(".plx-sidebar-item[data-page-id='notes']").click()`);
      await until("the notes page", async () => (await shownPage()) === "notes");

      const bus = await until("the tray menu on the bus", () => busNameOf(pid));
      clickTrayItem(bus, "Quit");
      await answerDialog(pid, "Quit Penlore", ["Discard", "Save all", "Cancel"], "Save all", { says: ["• Reading list.md\n• Quit plan.md"] });
      await answerDialog(pid, "File changed", ["Cancel", "Overwrite"], "Cancel", {
        says: ["Reading list.md was changed elsewhere"],
        whileShown: async () => assert.equal(await shownPage(), "imports"),
      });
      await until("the window's word on why it stayed", async () =>
        (await toasts()).some((text) => text.includes("Penlore keeps running, with the unsaved edits of Reading list.md open")));
      assert.equal(app.process.exitCode, null, "still running");
      assert.match(readFileSync(join(root, rel), "utf8"), /planned edit /, "the other edit saved");
      assert.equal(readFileSync(join(root, imported), "utf8"), "# Reading list\n\nbooks and papers\n");

      clickTrayItem(bus, "Quit");
      await answerDialog(pid, "Quit Penlore", ["Discard", "Save all", "Cancel"], "Cancel", { says: ["• Reading list.md\nSave them all"] });
      await until("the window's word on why it stayed", async () =>
        (await toasts()).some((text) => text.startsWith("Penlore keeps running, with the unsaved edits of Reading list.md open")));
      assert.equal(app.process.exitCode, null, "still running");
      assert.match(await page.js(`return document.querySelector("${IMPORTS} .plx-code-textarea").value`), /imported edit /);

      clickTrayItem(bus, "Quit");
      await answerDialog(pid, "Quit Penlore", ["Discard", "Save all", "Cancel"], "Discard");
      assert.deepEqual(await programEnd(app, "the tray's Quit and Discard"), { code: 0, signal: null });
      assert.equal(readFileSync(join(root, imported), "utf8"), "# Reading list\n\nbooks and papers\n");
      assert.equal(existsSync(join(root, ".metadata/unsaved_edits.json")), false, "nothing left to offer");
    } finally {
      await driver.stop();
      app.process.kill("SIGKILL");
      // A failure above leaves no edit for the next start to offer.
      await app.exited;
      rmSync(join(root, ".metadata/unsaved_edits.json"), { force: true });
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
      assert.deepEqual(await programEnd(first, "SIGTERM"), { code: 0, signal: null });
    } finally {
      await driver.stop();
      first.process.kill("SIGKILL");
    }
    assert.doesNotMatch(readFileSync(join(root, rel), "utf8"), /over the logout/);

    const second = await startAttachableApp(home, WITH_ACCESSIBILITY);
    try {
      await answerDialog(second.process.pid, "Unsaved edit kept", ["Discard", "Open it again"], "Open it again");
      driver = await second.attach();
      const kept = keptPageOf(driver, second.process.pid);
      await until("the kept edit back in an editor", async () => (await kept.text(0))?.includes("over the logout ") ?? false);
      assert.doesNotMatch(readFileSync(join(root, rel), "utf8"), /over the logout/, "unsaved until the user saves it");
    } finally {
      await driver?.stop();
      second.process.kill("SIGKILL");
    }
  });
});

// Run in the main page by the test switch: holds back the answer to the
// page's listen for "quit-requested" (the shell has its listener by then)
// until the shell's quit-requested event has reached the page, as a busy
// web process can take them. Capturing listeners of the window hear an
// event dispatched at it before the page's own.
const HOLD_QUIT_LISTEN = `(() => {
  let id = null;
  let held = null;
  window.addEventListener("penlore:request", (e) => {
    const request = JSON.parse(e.detail);
    if (request.cmd === "plugin:event|listen" && request.args?.event === "quit-requested") id = request.id;
  });
  window.addEventListener("penlore:response", (e) => {
    if (held !== null || id === null || JSON.parse(e.detail).id !== id) return;
    e.stopImmediatePropagation();
    held = e.detail;
    console.log("penlore-held the answer to the listen for quit-requested");
  }, true);
  window.addEventListener("penlore:event", (e) => {
    if (held === null || JSON.parse(e.detail).event !== "quit-requested") return;
    console.log("penlore-released after the quit-requested event");
    const answer = held;
    setTimeout(() => window.dispatchEvent(new CustomEvent("penlore:response", { detail: answer })), 0);
  });
})();`;

describe("the tray's Quit while the page is starting", () => {
  it("ends the program when the event comes before the page knows its listener", async () => {
    const home = freshHome();
    const script = join(home, "hold.js");
    writeFileSync(script, HOLD_QUIT_LISTEN);
    const app = spawn(PENLORE, [], {
      env: envWithHome(home, { PENLORE_TEST_AUTOMATION: "1", PENLORE_TEST_PAGE_SCRIPT: script }),
      stdio: ["ignore", "ignore", "pipe"],
    });
    let output = "";
    app.stderr.on("data", (chunk) => (output += chunk));
    const exited = new Promise((resolve) => app.on("exit", (code, signal) => resolve({ code, signal })));
    try {
      await until("the answer to the page's listen held", () => output.includes("penlore-held"), 90000);
      const quit = clickTrayItem(await until("the tray menu on the bus", () => busNameOf(app.pid)), "Quit");
      await until("the held answer released", () => output.includes("penlore-released"));
      assert.deepEqual(await programEnd({ pid: app.pid, exited, home }, quit), { code: 0, signal: null });
    } finally {
      await removeHome(home);
    }
  });
});
