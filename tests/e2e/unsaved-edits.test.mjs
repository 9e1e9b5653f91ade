// No unsaved edit is dropped without the user's word, in the real
// application: an edit of a note that a sync removes is kept as the note
// again by the user's choice (and, with the question closed, Save writes the
// note again); the tray's Quit brings the hidden window forward and asks,
// Cancel keeps the edit and "Save all" saves it before the program ends; a
// session end keeps the edit, and the next start opens it again, unsaved.
// The questions are the shell's own dialogs, answered with the real pointer
// and keyboard.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  X_HELPER,
  busNameOf,
  clickTrayItem,
  closeWindow,
  elementId,
  envWithHome,
  freshHome,
  prepareRepository,
  pressKeys,
  startApp,
  startAttachableApp,
  typeKeys,
  until,
  windowState,
} from "./support.mjs";

const NOTES = ".plx-app-page-mount[data-page-id='notes']";
const EDITOR = `${NOTES} .plx-code-textarea`;
// The accessibility bridge on: the tests read and press the dialogs' buttons through it.
const WITH_ACCESSIBILITY = { NO_AT_BRIDGE: "0" };

/** The page helpers of one driven program. */
function pageOf(driver, pid) {
  const js = (script, args) => driver.execute(script, args);
  return {
    js,
    keys: (...names) => pressKeys(pid, names),
    type: typeKeys,
    editorText: () => js(`return document.querySelector("${EDITOR}")?.value ?? null`),
    async openDoc(name) {
      await elementId(driver, ".plx-sidebar-item[data-page-id='notes']");
      await js(`document.querySelector(".plx-sidebar-item[data-page-id='notes']").click()`);
      await until("the Docs tab", () => js(`const tab = [...document.querySelectorAll("${NOTES} button")].find((b) => b.textContent.trim() === "Docs");
        if (!tab) return false; tab.click(); return true;`));
      await until(`the note ${name} opened`, () => js(`const row = [...document.querySelectorAll("${NOTES} .plx-file-list-item")].find((r) => r.textContent.includes(${JSON.stringify(name)}));
        if (!row) return false; row.click(); return true;`));
      await until("the note in the reader", () => js(`return document.querySelector("${NOTES} .markdown-body") !== null`));
    },
  };
}

/** Waits for the dialog titled `title`, checks its buttons and clicks `button` with the pointer. */
async function answerDialog(pid, title, buttons, button) {
  await until(`the dialog ${title}`, () => windowState(title, pid) === "viewable");
  const said = await until(`the buttons of ${title}`, () => {
    const tree = JSON.parse(execFileSync(X_HELPER, ["accessible", String(pid)]).toString());
    return tree?.buttons.length ? tree : null;
  });
  assert.deepEqual([...said.buttons].sort(), [...buttons].sort(), JSON.stringify(said));
  const at = await until(`the button ${button}`, () => JSON.parse(execFileSync(X_HELPER, ["button", button, String(pid)]).toString()));
  execFileSync("xdotool", ["mousemove", String(at.x), String(at.y), "click", "1"]);
  await until(`the dialog ${title} closed`, () => windowState(title, pid) !== "viewable");
}

/** Waits for the dialog titled `title` and closes it with Escape, answering nothing. */
async function dismissDialog(pid, title) {
  await until(`the dialog ${title}`, () => windowState(title, pid) === "viewable");
  execFileSync("xdotool", ["search", "--name", `^${title}$`, "windowfocus", "--sync"]);
  execFileSync("xdotool", ["key", "Escape"]);
  await until(`the dialog ${title} closed`, () => windowState(title, pid) !== "viewable");
}

describe("an edit of a note that a sync removes", () => {
  let app;
  let page;
  let root;
  let other;
  const rel = "notes/manual/Shared plan.md";
  const git = (cwd, ...args) => execFileSync("git", ["-C", cwd, "-c", "user.name=Other", "-c", "user.email=other@localhost", ...args],
    { env: envWithHome(app.home), stdio: "pipe" });
  const sync = async () => {
    await until("the sync button free", () => page.js("return !document.querySelector('.plx-sidebar-sync').disabled"));
    await page.js("document.querySelector('.plx-sidebar-sync').click()");
  };
  // The other machine removes the note and pushes.
  const removeElsewhere = () => {
    git(other, "pull", "-q", "--rebase");
    git(other, "rm", "-q", rel);
    git(other, "commit", "-qm", "remove");
    git(other, "push", "-q");
  };

  before(async () => {
    app = await startApp({ repository: true, env: WITH_ACCESSIBILITY });
    page = pageOf(app.driver, app.pid);
    root = join(app.home, ".penlore");
    const env = envWithHome(app.home);
    const remote = join(app.home, "remote.git");
    execFileSync("git", ["init", "-q", "--bare", "-b", "main", remote], { env });
    writeFileSync(join(root, ".metadata/config.toml"), `lang = "en"\n\n[git]\nremote = ${JSON.stringify(remote)}\nbranch = "main"\n`);
    mkdirSync(join(root, "notes/manual"), { recursive: true });
    writeFileSync(join(root, rel), "---\ntitle: Shared plan\n---\n\n# Shared plan\n\nfirst version\n");
    git(root, "remote", "add", "origin", remote);
    git(root, "add", "-A");
    git(root, "commit", "-qm", "shared plan");
    git(root, "push", "-q", "-u", "origin", "main");
    other = join(app.home, "other-machine");
    execFileSync("git", ["clone", "-q", remote, other], { env });
  });

  after(async () => {
    await app?.stop();
  });

  it("is kept as the note again when the user chooses so", async () => {
    await page.openDoc("Shared plan");
    page.keys("ctrl+e");
    await until("the editor", async () => (await page.editorText()) !== null);
    page.type("kept words ");
    await until("the typed words", async () => (await page.editorText())?.includes("kept words "));

    removeElsewhere();
    await sync();
    await answerDialog(app.pid, "Note removed", ["Discard", "Keep as a new note", "Keep as the note"], "Keep as the note");
    await until("the note written again with the edit", () => existsSync(join(root, rel)) && readFileSync(join(root, rel), "utf8").includes("kept words # Shared plan"));
    await until("the edit ended, the reader showing the note", async () =>
      (await page.editorText()) === null && (await page.js(`return document.querySelector("${NOTES} .markdown-body")?.textContent.includes("kept words") ?? false`)));
    // Pushed: the other machine sees the note back.
    await until("the restored note on the remote", () =>
      execFileSync("git", ["--git-dir", join(app.home, "remote.git"), "log", "--format=%s", "main"]).toString().includes(`restore: ${rel}`), 120000);
  });

  it("stays open when the question is closed, and Save writes the note again", async () => {
    await until("the reader of the restored note", () => page.js(`return document.querySelector("${NOTES} .markdown-body") !== null`));
    // Whatever sync the restore started is over before the other machine acts.
    await until("the sync button free", () => page.js("return !document.querySelector('.plx-sidebar-sync').disabled"));
    page.keys("ctrl+e");
    await until("the editor", async () => (await page.editorText()) !== null);
    page.type("second ");
    await until("the typed words", async () => (await page.editorText())?.includes("second "));

    removeElsewhere();
    await sync();
    await dismissDialog(app.pid, "Note removed");
    await until("the file gone here", () => !existsSync(join(root, rel)));
    assert.match(await page.editorText(), /second kept words/);
    page.keys("ctrl+s");
    await until("the note written again by Save", () => existsSync(join(root, rel)) && readFileSync(join(root, rel), "utf8").includes("second kept words"));
    await until("the edit ended", async () => (await page.editorText()) === null);
  });
});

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
      page.keys("ctrl+e");
      await until("the editor", async () => (await page.editorText()) !== null);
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
      page.keys("ctrl+e");
      await until("the editor", async () => (await page.editorText()) !== null);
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
