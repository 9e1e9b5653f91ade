// An unsaved edit of a note that a sync removes is never dropped without the
// user's word, in the real application: the shell's question keeps it as the
// note again by the user's choice, and with the question closed the edit
// stays open and Save writes the note again. A note moved (by the other
// machine, or with `mv`) is a move, not a removal: the edit follows it and
// is kept in the moved note, never written at the old path again.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { NOTES, WITH_ACCESSIBILITY, answerDialog, dismissDialog, pageOf } from "./edit_pages.mjs";
import { envWithHome, startApp, until } from "./support.mjs";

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
    await page.startEdit();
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
    await page.startEdit();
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

  // The notes of notes/manual titled "Shared plan".
  const sharedPlans = () =>
    readdirSync(join(root, "notes/manual")).filter((name) => readFileSync(join(root, "notes/manual", name), "utf8").includes("title: Shared plan"));

  it("follows the note the other machine moved, and keeps the edit in the moved note", async () => {
    // The other machine moves the note as this machine last pushed it.
    await until("the second restore on the remote", () =>
      execFileSync("git", ["--git-dir", join(app.home, "remote.git"), "log", "--format=%s", "main"]).toString().split(`restore: ${rel}`).length === 3, 120000);
    await until("the sync button free", () => page.js("return !document.querySelector('.plx-sidebar-sync').disabled"));
    await page.startEdit();
    page.type("moved words ");
    await until("the typed words", async () => (await page.editorText())?.includes("moved words "));

    const moved = "notes/manual/Shared plan, moved.md";
    git(other, "pull", "-q", "--rebase");
    git(other, "mv", rel, moved);
    git(other, "commit", "-qm", "move");
    git(other, "push", "-q");
    await sync();
    await answerDialog(app.pid, "Note moved", ["Discard", "Keep as a new note", "Keep in the moved note"], "Keep in the moved note");
    await until("the edit in the moved note", () => existsSync(join(root, moved)) && readFileSync(join(root, moved), "utf8").includes("moved words "));
    assert.equal(existsSync(join(root, rel)), false, "nothing written at the old path");
    assert.deepEqual(sharedPlans(), ["Shared plan, moved.md"]);
    await until("the edit ended", async () => (await page.editorText()) === null);
  });

  it("follows a note moved with mv while the question is closed, and Save writes it there", async () => {
    const from = join(root, "notes/manual/Shared plan, moved.md");
    await until("the moved note's text as written", () => readFileSync(from, "utf8").includes("moved words "));
    await until("the reader of the moved note", () => page.js(`return document.querySelector("${NOTES} .markdown-body")?.textContent.includes("moved words") ?? false`));
    await until("the sync button free", () => page.js("return !document.querySelector('.plx-sidebar-sync').disabled"));
    await page.startEdit();
    page.type("mv words ");
    await until("the typed words", async () => (await page.editorText())?.includes("mv words "));

    renameSync(from, join(root, "notes/manual/Shared plan, again.md"));
    await dismissDialog(app.pid, "Note moved");
    page.keys("ctrl+s");
    const to = join(root, "notes/manual/Shared plan, again.md");
    await until("Save writes into the moved note", () => readFileSync(to, "utf8").includes("mv words moved words "));
    await until("the edit ended", async () => (await page.editorText()) === null);
    assert.deepEqual(sharedPlans(), ["Shared plan, again.md"]);
  });
});
