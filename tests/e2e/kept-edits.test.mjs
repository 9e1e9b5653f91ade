// Edits a killed run kept, offered back by the real application: offered
// together in one question, each opened in an editor of its own on the
// kept edits page (two notes of one page side by side, none asking to drop
// the other), an edit whose note is gone opened as a new note and one whose
// note was moved opened on the moved note, each with a line that says so,
// every opened edit followed on disk like a live one, and brought into view
// when Quit's "Save all" asks about it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { answerDialog } from "./edit_pages.mjs";
import { AT_START_MS, STORE, homeWithNotes, keptPageOf, noteText as note, startKept, writeKeptStore } from "./kept_pages.mjs";
import { busNameOf, clickTrayItem, programEnd, removeHome, replaceFile, until } from "./support.mjs";

const A = "notes/manual/Alpha.md";
const B = "notes/manual/Beta.md";
const GONE = "notes/manual/Gone plan.md";
const MOVED_FROM = "notes/manual/Moved plan.md";
const MOVED_TO = "notes/manual/2024/Moved plan.md";
const E = "notes/manual/Epsilon.md";

describe("edits kept over a killed run, opened again", () => {
  let home;
  let root;
  let app;
  let driver;
  let page;

  before(async () => {
    ({ home, root } = homeWithNotes({
      [A]: note("Alpha", "alpha text"),
      [B]: note("Beta", "beta text"),
      // Moved by another program after the run that kept its edit was killed.
      [MOVED_TO]: note("Moved plan", "moved text"),
      [E]: note("Epsilon", "epsilon text"),
    }));
    writeKeptStore(root, [
      { filePath: A, content: note("Alpha", "alpha text, kept words"), startContent: note("Alpha", "alpha text") },
      { filePath: B, content: note("Beta", "beta text, kept words"), startContent: note("Beta", "beta text") },
      { filePath: GONE, content: note("Gone plan", "words of a removed note"), startContent: note("Gone plan", "") },
      { filePath: MOVED_FROM, content: note("Moved plan", "moved text, kept words"), startContent: note("Moved plan", "moved text") },
      { filePath: E, content: note("Epsilon", "epsilon text, kept words"), startContent: note("Epsilon", "epsilon text") },
    ]);
    app = await startKept(home);
    await answerDialog(app.process.pid, "Unsaved edits kept", ["Discard", "Open them again"], "Open them again", { within: AT_START_MS });
    driver = await app.attach();
    page = keptPageOf(driver, app.process.pid);
    await until("the kept edits page", () => page.shown());
  });

  after(async () => {
    await driver?.stop();
    await removeHome(home);
  });

  it("opens every edit in an editor of its own, two notes of one page side by side", async () => {
    await until("the five kept edits on the page", async () => (await page.ids()).length === 5);
    assert.deepEqual(await page.ids(), [0, 1, 2, 3, 4]);
    await until("both notes' edits in their editors", async () =>
      (await page.text(0)) === note("Alpha", "alpha text, kept words") && (await page.text(1)) === note("Beta", "beta text, kept words"));
    assert.match(await page.line(0), /^Unsaved when Penlore last ended\. Save writes it to notes\/manual\/Alpha\.md\.$/);

    await page.type(1, "more for beta");
    await page.save(1);
    await until("Beta saved", () => readFileSync(join(root, B), "utf8").includes("beta text, kept words\nmore for beta"));
    await until("Beta's edit gone from the page", async () => !(await page.ids()).includes(1));
    assert.equal(await page.text(0), note("Alpha", "alpha text, kept words"), "Alpha's edit untouched");
    assert.doesNotMatch(readFileSync(join(root, A), "utf8"), /kept words/, "and unsaved until saved");
  });

  it("opens an edit whose note was removed as a new note, saying so", async () => {
    await until("the removed note's line", async () =>
      (await page.line(2)) === "notes/manual/Gone plan.md was removed since. Save keeps your edit as a new note beside it.");
    assert.equal(await page.text(2), note("Gone plan", "words of a removed note"));
    await page.save(2);
    const written = join(root, "notes/manual/Gone plan-1.md");
    await until("the edit kept as a new note", () => existsSync(written) && readFileSync(written, "utf8").includes("words of a removed note"));
    assert.equal(existsSync(join(root, GONE)), false, "no note at the old path");
    await until("the edit gone from the page", async () => !(await page.ids()).includes(2));
  });

  it("opens an edit whose note was moved on the moved note, saying so, and keeps it there", async () => {
    await until("the moved note's line", async () =>
      (await page.line(3)) === `${MOVED_FROM} was moved to ${MOVED_TO} since. Save keeps your edit in the moved note.`);
    assert.equal(await page.text(3), note("Moved plan", "moved text, kept words"));
    await page.save(3);
    await until("the edit kept in the moved note", () => readFileSync(join(root, MOVED_TO), "utf8").includes("moved text, kept words"));
    assert.equal(existsSync(join(root, MOVED_FROM)), false, "no note at the old path");
    await until("the edit gone from the page", async () => !(await page.ids()).includes(3));
  });

  it("asks, as for a live edit, when another program changes a note under an opened edit, and Save all asks over that edit", async () => {
    const pid = app.process.pid;
    replaceFile(join(root, A), note("Alpha", "changed by another program"));
    await answerDialog(pid, "File changed", ["Reload", "Keep my edits"], "Keep my edits", { says: ["Alpha.md changed on disk"] });
    assert.equal(await page.text(0), note("Alpha", "alpha text, kept words"), "the edit stays");

    // Another kept edit shown, and then another page: Alpha's edit is out of sight.
    await page.select(4);
    await page.js(`document.querySelector(".plx-sidebar-item[data-page-id='notes']").click()`);
    await until("the notes page", async () => !(await page.shown()));
    clickTrayItem(await until("the tray menu on the bus", () => busNameOf(pid)), "Quit");
    await answerDialog(pid, "Quit Penlore", ["Discard", "Save all", "Cancel"], "Save all", { says: ["• Alpha.md", "• Epsilon.md"] });
    await answerDialog(pid, "File changed", ["Overwrite", "Cancel"], "Overwrite", {
      says: ["Alpha.md was changed elsewhere"],
      whileShown: async () => {
        assert.ok(await page.shown(), "the kept edits page shown");
        assert.equal(await page.js(`return document.querySelector("${page.entry(0)}").hidden`), false, "Alpha's edit shown");
      },
    });
    assert.deepEqual(await programEnd(app, "the tray's Quit and Save all"), { code: 0, signal: null });
    assert.match(readFileSync(join(root, A), "utf8"), /alpha text, kept words/);
    assert.match(readFileSync(join(root, E), "utf8"), /epsilon text, kept words/);
    assert.equal(existsSync(join(root, STORE)), false, "nothing kept any more");
  });
});
