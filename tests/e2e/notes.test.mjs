// The notes, search and imports pages in the real application: a note
// reported by the real watcher and one made with Enter, a search hit edited
// and saved to disk, an open note that syncs replace and remove, and the
// three pages in both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { elementId, envWithHome, recordToasts, screenshotThemes, startApp, toastSeen, until } from "./support.mjs";

// WebDriver's key codes.
const ENTER = "\uE007";
const CONTROL = "\uE009";
const END = "\uE010";

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;

describe("notes, search and imports pages in the real application", () => {
  let app;
  let driver;
  let root;

  const element = (css) => elementId(driver, css);
  const sendKeys = (id, text) => driver.request("POST", `/session/${driver.session}/element/${id}/value`, { text });
  const click = (id) => driver.request("POST", `/session/${driver.session}/element/${id}/click`, {});
  // Ctrl held for one key, through the actions API (element keys toggle modifiers in this driver).
  const withControl = (key) =>
    driver.request("POST", `/session/${driver.session}/actions`, {
      actions: [{
        type: "key",
        id: "keyboard",
        actions: [{ type: "keyDown", value: CONTROL }, { type: "keyDown", value: key }, { type: "keyUp", value: key }, { type: "keyUp", value: CONTROL }],
      }],
    });
  const texts = (css) => driver.execute(`return [...document.querySelectorAll(${JSON.stringify(css)})].map((e) => e.textContent)`);
  const showPage = async (id) => {
    await element(`.plx-sidebar-item[data-page-id='${id}']`);
    await driver.execute(`document.querySelector(".plx-sidebar-item[data-page-id='${id}']").click()`);
    await until(`the ${id} page`, () => driver.execute(`return document.querySelector("${mount(id)}[data-active='true']") !== null`));
  };
  const writeNote = (rel, text) => {
    mkdirSync(join(root, rel, ".."), { recursive: true });
    writeFileSync(join(root, rel), text);
  };

  before(async () => {
    app = await startApp({ repository: true });
    driver = app.driver;
    root = join(app.home, ".penlore");
  });

  after(async () => {
    await app?.stop();
  });

  it("lists a note the watcher reports and creates one with Enter", async () => {
    // The shell sends an event only to a page that listens to it, and the
    // notes page starts listening when it is shown: the note is written once
    // the page's listening to files-changed has been answered.
    await driver.execute(`
      window.__listenRequests = new Set();
      window.__listening = false;
      window.addEventListener("penlore:request", (e) => {
        const r = JSON.parse(e.detail);
        if (r.cmd === "plugin:event|listen" && r.args?.event === "files-changed") window.__listenRequests.add(r.id);
      });
      window.addEventListener("penlore:response", (e) => {
        const r = JSON.parse(e.detail);
        if (r.ok && window.__listenRequests.has(r.id)) window.__listening = true;
      });`);
    await showPage("notes");
    await until("the notes page listening to files-changed", () => driver.execute("return window.__listening"));
    await driver.execute(`
      window.__filesChanged = [];
      window.addEventListener("penlore:event", (e) => {
        const m = JSON.parse(e.detail);
        if (m.event === "files-changed") window.__filesChanged.push(m.payload.folder);
      });`);
    const rows = `${mount("notes")} .plx-file-list-title`;
    // A note written beside the application reaches the list through the watcher.
    const stamp = new Date().toISOString().slice(0, 19);
    writeNote(`notes/scratch/${stamp.slice(0, 10)}-900.md`, `---\ndate: ${stamp}Z\n---\n\nwritten outside the window\n`);
    await until("files-changed for notes", async () => (await driver.execute("return window.__filesChanged")).includes("notes"));
    await until("the outside note in the list", async () => (await texts(rows)).some((t) => t.includes("written outside")));

    const composer = await element(`${mount("notes")} .plx-note-composer-input`);
    await sendKeys(composer, `made with Enter in the real window${ENTER}`);
    await until("the new note in the list", async () => (await texts(rows)).some((t) => t.includes("made with Enter")));
    assert.equal(await driver.execute(`return document.querySelector("${mount("notes")} .plx-note-composer-input").value`), "");
  });

  it("opens a search hit, edits it and saves it to disk", async () => {
    const rel = "notes/manual/Searchable.md";
    writeNote(rel, "---\ntitle: Searchable\n---\n\n# Searchable\n\nzebracorn marker\n");
    await showPage("search");
    const input = await element(`${mount("search")} .plx-search-input`);
    await sendKeys(input, `zebracorn${ENTER}`);
    await click(await element(`${mount("search")} .plx-search-card`));
    await until("the hit in the reader", () =>
      driver.execute(`return document.querySelector(${JSON.stringify(`${mount("search")} .plx-file-detail-title`)})?.title === ${JSON.stringify(rel)}`));
    await driver.execute(`document.querySelector("${mount("search")} button[aria-label^='Edit']").click()`);
    const area = await element(`${mount("search")} .plx-code-textarea`);
    await click(area);
    await withControl(END);
    await sendKeys(area, "\nedited in the real window");
    // Every page call answered from now on: the save's answer, after which the
    // page no longer holds unsaved edits and Back asks nothing.
    await driver.execute(`
      window.__unanswered = new Set();
      window.addEventListener("penlore:request", (e) => window.__unanswered.add(JSON.parse(e.detail).id));
      window.addEventListener("penlore:response", (e) => window.__unanswered.delete(JSON.parse(e.detail).id));`);
    await withControl("s");
    await until("the edit on disk", () => readFileSync(join(root, rel), "utf8").includes("edited in the real window"));
    await until("the save's answer in the page", () => driver.execute("return window.__unanswered.size === 0"));
    const saved = readFileSync(join(root, rel), "utf8");
    assert.match(saved, /^---\ntitle: Searchable\nupdated: \S+\n---\n/, "the front matter kept and stamped");
    assert.match(saved, /zebracorn marker\n+edited in the real window/);
    await driver.execute(`document.querySelector("${mount("search")} button[aria-label='Back']").click()`);
    await until("the search results again", () =>
      driver.execute(`return document.querySelector(${JSON.stringify(`${mount("search")} .plx-file-detail-title`)}) === null`));
  });

  it("shows a note as a sync replaced it, and closes it once a sync removed it", async () => {
    const env = envWithHome(app.home);
    const git = (cwd, ...args) => execFileSync("git", ["-C", cwd, "-c", "user.name=Other", "-c", "user.email=other@localhost", ...args], { env, stdio: "pipe" });
    const remote = join(app.home, "remote.git");
    execFileSync("git", ["init", "-q", "--bare", "-b", "main", remote], { env });
    writeFileSync(join(root, ".metadata/config.toml"), `lang = "en"\n\n[git]\nremote = ${JSON.stringify(remote)}\nbranch = "main"\n`);
    writeNote("notes/manual/Shared plan.md", "# Shared plan\n\nfirst version\n");
    // The remote as the setup names it; the window's own sync commits the
    // note and puts it there. The repository is the window's, whose syncs
    // (the one after the last test's save among them) may run at any
    // moment: the test commits nothing in it.
    git(root, "remote", "add", "origin", remote);
    const sync = async () => {
      await until("the sync button free", () => driver.execute("return !document.querySelector('.plx-sidebar-sync').disabled"));
      await driver.execute("document.querySelector('.plx-sidebar-sync').click()");
    };
    await sync();
    await until("the note on the remote", () => {
      try {
        return execFileSync("git", ["--git-dir", remote, "ls-tree", "-r", "--name-only", "main"], { env, stdio: "pipe" })
          .toString().includes("notes/manual/Shared plan.md");
      } catch {
        return false;
      }
    }, 120000);
    const other = join(app.home, "other-machine");
    execFileSync("git", ["clone", "-q", remote, other], { env });

    await showPage("notes");
    const notes = mount("notes");
    await until("the Docs tab", () => driver.execute(`const tab = [...document.querySelectorAll("${notes} button")].find((b) => b.textContent.trim() === "Docs");
      if (!tab) return false; tab.click(); return true;`));
    await until("the note opened", () => driver.execute(`const row = [...document.querySelectorAll("${notes} .plx-file-list-item")].find((r) => r.textContent.includes("Shared plan"));
      if (!row) return false; row.click(); return true;`));
    const shown = () => driver.execute(`return document.querySelector("${notes} .markdown-body")?.textContent ?? null`);
    await until("the first version", async () => (await shown())?.includes("first version"));
    // The other machine takes what the window's syncs pushed before it
    // pushes: a sync pushes commits of its own too, and may still be
    // pushing once the window shows what it pulled, so that a push made
    // on top of the branch as it was would be refused.
    const pushFromOther = () => {
      for (let attempt = 1; ; attempt++) {
        git(other, "pull", "-q", "--no-rebase", "--no-edit");
        try {
          git(other, "push", "-q");
          return;
        } catch (error) {
          if (attempt === 5) throw error;
        }
      }
    };

    writeFileSync(join(other, "notes/manual/Shared plan.md"), "# Shared plan\n\nsecond version from the other machine\n");
    git(other, "commit", "-qam", "edit");
    pushFromOther();
    await sync();
    await until("the version the sync brought", async () => (await shown())?.includes("second version from the other machine"), 120000);

    await recordToasts(driver);
    git(other, "rm", "-q", "notes/manual/Shared plan.md");
    git(other, "commit", "-qm", "remove");
    pushFromOther();
    await sync();
    await until("the reader closed", async () => (await shown()) === null, 120000);
    await toastSeen(driver, "Shared plan.md is gone: a sync or another program removed or moved it.");
  });

  it("shows the three pages in both themes", async () => {
    const doc = join(app.home, "Release checklist.md");
    writeFileSync(doc, "# Release checklist\n\n- build\n- test\n- tag\n");
    const imported = await driver.call("import_files", { paths: [doc] });
    assert.equal(imported.ok, true, JSON.stringify(imported));

    const shoot = (id, name, ready) =>
      screenshotThemes(driver, name, {
        // A reload brings back an open search hit: the search view is the one to show.
        prepare: async () => {
          await showPage(id);
          await driver.execute(`document.querySelector("${mount(id)} button[aria-label='Back']")?.click()`);
        },
        ready: `return document.querySelector("${mount(id)}[data-active='true'] ${ready}") !== null`,
      });
    await shoot("notes", "penlore-notes", ".plx-file-list-item");
    await shoot("search", "penlore-search", ".plx-search-card");
    await shoot("imports", "penlore-imports", ".plx-file-list-item");
  });
});
