// The store of kept edits in the real application, when it is not as the
// last run left it: a store cut short is moved aside and named in a message
// before anything else, one holding an edit it cannot read offers the others
// and sets that one aside, saying how many of each, a link at its name is
// replaced by a file of its own (its target left as it was), and an edit of
// 50 MB is offered as a file to open in another program or to save as a
// new note, never loaded into the page.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, lstatSync, mkdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerDialog, pageOf } from "./edit_pages.mjs";
import { largeNote } from "./large-documents.mjs";
import { AT_START_MS, KEPT, STORE, dialogTexts, homeWithNotes, keptPageOf, keptStoreText, startKept, writeKeptStore } from "./kept_pages.mjs";
import { removeHome, until } from "./support.mjs";

const PLAN = "notes/manual/Plan.md";
const planText = (body) => `---\ntitle: Plan\n---\n\n# Plan\n\n${body}\n`;

// Runs `body(app, driver)` on the program started on `home`, once
// `expectAtStart(pid)` has answered its questions; `beforeRemoval` undoes
// what would keep the home from being removed.
async function withProgram(home, expectAtStart, body, { beforeRemoval = () => {} } = {}) {
  const app = await startKept(home);
  let driver;
  try {
    await expectAtStart(app.process.pid);
    driver = await app.attach();
    await body(app, driver);
  } finally {
    await driver?.stop();
    app.process.kill("SIGKILL");
    beforeRemoval();
    await removeHome(home);
  }
}

describe("a damaged store of kept edits", () => {
  it("moves a store cut short aside, says where, and keeps the next edits", async () => {
    const { home, root } = homeWithNotes({ [PLAN]: planText("first") });
    const cut = keptStoreText([{ filePath: PLAN, content: planText("a draft typed before the cut"), startContent: planText("first") }]).slice(0, 90);
    writeFileSync(join(root, STORE), cut, { mode: 0o600 });
    const aside = join(root, ".metadata/unsaved_edits-unreadable.json");
    await withProgram(
      home,
      async (pid) => {
        const texts = await dialogTexts(pid);
        assert.ok(texts.includes("The unsaved edits kept when Penlore last ended cannot be read from .metadata/unsaved_edits.json (it was cut short): " +
          "the file was moved to .metadata/unsaved_edits-unreadable.json and is kept there."), JSON.stringify(texts));
        await answerDialog(pid, "Kept unsaved edits", ["OK"], "OK");
      },
      async (app, driver) => {
        assert.equal(readFileSync(aside, "utf8"), cut, "kept beside, as it was");
        const page = pageOf(driver, app.process.pid);
        await page.openDoc("Plan");
        await page.startEdit();
        page.type("after the damage ");
        await until("the new edit kept", () => existsSync(join(root, STORE)) && readFileSync(join(root, STORE), "utf8").includes("after the damage"));
        assert.equal(statSync(join(root, STORE)).mode & 0o777, 0o600);
        assert.equal(readFileSync(aside, "utf8"), cut, "still there");
      },
    );
  });

  it("offers the edits it can read and sets aside, as they were, those it cannot, saying how many of each", async () => {
    const { home, root } = homeWithNotes({ [PLAN]: planText("first") });
    const unreadable = { filePath: 5, content: "a draft under a number for a name" };
    writeFileSync(join(root, STORE), keptStoreText([unreadable, { filePath: PLAN, content: planText("the readable draft"), startContent: planText("first") }]), { mode: 0o600 });
    const aside = join(root, ".metadata/unsaved_edits-unreadable.json");
    await withProgram(
      home,
      async (pid) => {
        const texts = await dialogTexts(pid);
        assert.ok(texts.some((text) => text.startsWith("Not every unsaved edit kept when Penlore last ended can be read: 1 kept, 1 set aside (") &&
          text.endsWith("). What was set aside is kept as it was in .metadata/unsaved_edits-unreadable.json.") && !text.includes(root)), JSON.stringify(texts));
        await answerDialog(pid, "Kept unsaved edits", ["OK"], "OK");
        await answerDialog(pid, "Unsaved edit kept", ["Discard", "Open it again"], "Open it again");
      },
      async (app, driver) => {
        const kept = keptPageOf(driver, app.process.pid);
        await until("the readable edit in its editor", async () => (await kept.text(0)) === planText("the readable draft"));
        assert.deepEqual(JSON.parse(readFileSync(aside, "utf8")), { edits: [unreadable] });
        assert.equal(statSync(aside).mode & 0o777, 0o600);
        await kept.type(0, "later words");
        await until("the readable edit kept on", () => readFileSync(join(root, STORE), "utf8").includes("later words"));
        assert.doesNotMatch(readFileSync(join(root, STORE), "utf8"), /a number for a name/);
      },
    );
  });

  it("replaces a link at the store's name by a file of its own, and leaves what it led to", async () => {
    const { home, root } = homeWithNotes({ [PLAN]: planText("first") });
    const elsewhere = join(home, "elsewhere");
    mkdirSync(elsewhere);
    const target = join(elsewhere, "kept.json");
    const theirs = keptStoreText([{ filePath: PLAN, content: planText("kept through the link"), startContent: planText("first") }]);
    writeFileSync(target, theirs);
    // A folder the program may not write in: a write through the link would fail.
    chmodSync(elsewhere, 0o500);
    symlinkSync(target, join(root, STORE));
    await withProgram(
      home,
      async (pid) => {
        const texts = await dialogTexts(pid);
        assert.ok(texts.some((text) => text.startsWith(`.metadata/unsaved_edits.json was a link to ${target}:`)), JSON.stringify(texts));
        await answerDialog(pid, "Kept unsaved edits", ["OK"], "OK");
        await answerDialog(pid, "Unsaved edit kept", ["Discard", "Open it again"], "Open it again");
      },
      async (app, driver) => {
        const kept = keptPageOf(driver, app.process.pid);
        await until("the edit kept through the link", async () => (await kept.text(0)) === planText("kept through the link"));
        assert.ok(lstatSync(join(root, STORE)).isFile(), "a file of its own");
        assert.equal(statSync(join(root, STORE)).mode & 0o777, 0o600);
        await kept.type(0, "later words");
        await until("the later words kept in the store's own file", () => readFileSync(join(root, STORE), "utf8").includes("later words"));
        assert.equal(readFileSync(target, "utf8"), theirs, "what the link led to is left as it was");
      },
      { beforeRemoval: () => chmodSync(elsewhere, 0o700) },
    );
  });
});

describe("a kept edit too large for the editor", () => {
  it("is offered as a file to open in another program or to save as a note, never loaded into the page", async () => {
    const { home, root } = homeWithNotes({ [PLAN]: planText("first") });
    const large = largeNote(50 * 1024 * 1024);
    writeKeptStore(root, [{ filePath: PLAN, content: large, startContent: planText("first") }]);
    // The desktop's program for Markdown files: one that notes the file it was given.
    const opened = join(home, "opened-elsewhere");
    mkdirSync(join(home, ".local/share/applications"), { recursive: true });
    mkdirSync(join(home, ".config"), { recursive: true });
    writeFileSync(join(home, "note-opened.sh"), `#!/bin/sh\nprintf '%s' "$1" > ${JSON.stringify(opened)}\n`, { mode: 0o755 });
    writeFileSync(join(home, ".local/share/applications/note-opened.desktop"),
      `[Desktop Entry]\nType=Application\nName=Note opened\nExec=${join(home, "note-opened.sh")} %f\nMimeType=text/markdown;\n`);
    writeFileSync(join(home, ".config/mimeapps.list"), "[Default Applications]\ntext/markdown=note-opened.desktop\n");
    const setAside = ".metadata/unsaved_edits/Plan.md";

    await withProgram(
      home,
      (pid) => answerDialog(pid, "Unsaved edit kept", ["Discard", "Open it again"], "Open it again", { within: AT_START_MS }),
      async (app, driver) => {
        const kept = keptPageOf(driver, app.process.pid);
        await until("the large edit's line", async () =>
          (await kept.line(0)) ===
          `This edit is 50.0 MB: too large for the editor. Its text is kept in ${setAside}: open it in another program, or save it as a new note.`);
        assert.equal(await kept.text(0), null, "no editor");
        assert.ok((await driver.execute("return document.body.innerText.length")) < 100000, "the text is not in the page");
        assert.equal(readFileSync(join(root, setAside), "utf8"), large);
        assert.ok(statSync(join(root, STORE)).size < 1000, "the store names the file instead");

        const click = (label) => driver.execute(`const button = [...document.querySelectorAll("${KEPT} .plx-kept-edit-actions button")]
          .find((b) => b.textContent === ${JSON.stringify(label)}); button?.click(); return button !== undefined;`);
        assert.ok(await click("Open in another program"));
        await until("the file opened in the other program", () => existsSync(opened) && readFileSync(opened, "utf8") === join(root, setAside));

        assert.ok(await click("Save as a new note"));
        const note = join(root, "notes/manual/Plan-1.md");
        await until("the edit saved as a note", () => existsSync(note) && statSync(note).size >= large.length, 120000);
        assert.ok(readFileSync(note, "utf8").includes(large));
        await until("the edit gone from the page", async () => (await kept.ids()).length === 0);
        await until("its file gone with it", () => !existsSync(join(root, setAside)));
        assert.equal(readFileSync(join(root, PLAN), "utf8"), planText("first"), "the note itself untouched");
      },
    );
  });
});
