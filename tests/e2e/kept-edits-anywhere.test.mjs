// Every edit a killed run kept can be saved, in the real application: one
// whose note became a link to a file outside the data folder is saved as a
// new note beside it, one in a folder that became such a link as a new note
// in Docs, each leaving what the link leads to as it was; and a note moved
// while Penlore was not running is found as moved, not removed, though
// another note of its folder cannot be read.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerDialog } from "./edit_pages.mjs";
import { AS_A_USER, AT_START_MS, KEPT, homeWithNotes, keptPageOf, noteText as note, startKept, writeKeptStore } from "./kept_pages.mjs";
import { removeHome, until } from "./support.mjs";

const LINKED_NOTE = "notes/manual/Doc-2.md";
const IN_LINKED_FOLDER = "notes/linked/Doc-3.md";
const MOVED_FROM = "notes/manual/Doc-4.md";
const MOVED_TO = "notes/manual/Doc-4-moved.md";
const UNREADABLE = "notes/manual/Doc-5.md";

describe("edits kept over a killed run whose notes the data folder refuses or moved", () => {
  let home;
  let root;
  let app;
  let driver;
  let kept;
  let outside;

  before(async () => {
    ({ home, root } = homeWithNotes({
      [MOVED_TO]: note("Doc 4", "fourth"),
      [UNREADABLE]: note("Doc 5", "fifth"),
    }));
    chmodSync(join(root, UNREADABLE), 0o000);
    outside = join(home, "outside");
    mkdirSync(outside);
    writeFileSync(join(outside, "Doc-2.md"), note("Doc 2", "second"));
    writeFileSync(join(outside, "Doc-3.md"), note("Doc 3", "third"));
    symlinkSync(join(outside, "Doc-2.md"), join(root, LINKED_NOTE));
    symlinkSync(outside, join(root, "notes/linked"));
    writeKeptStore(root, [
      { filePath: LINKED_NOTE, content: note("Doc 2", "second, kept words"), startContent: note("Doc 2", "second") },
      { filePath: IN_LINKED_FOLDER, content: note("Doc 3", "third, kept words"), startContent: note("Doc 3", "third") },
      { filePath: MOVED_FROM, content: note("Doc 4", "fourth, kept words"), startContent: note("Doc 4", "fourth") },
    ]);
    app = await startKept(home, {}, AS_A_USER);
    await answerDialog(app.process.pid, "Unsaved edits kept", ["Discard", "Open them again"], "Open them again", { within: AT_START_MS });
    driver = await app.attach();
    kept = keptPageOf(driver, app.process.pid);
    await until("the three kept edits on the page", async () => (await kept.ids()).length === 3);
  });

  after(async () => {
    await driver?.stop();
    await removeHome(home);
  });

  const untouched = () => {
    assert.equal(readFileSync(join(outside, "Doc-2.md"), "utf8"), note("Doc 2", "second"));
    assert.equal(readFileSync(join(outside, "Doc-3.md"), "utf8"), note("Doc 3", "third"));
    assert.deepEqual(readdirSync(outside).sort(), ["Doc-2.md", "Doc-3.md"]);
  };

  it("saves the edit of a note that became a link outside as a new note beside it", async () => {
    await until("the linked note's line", async () =>
      /^notes\/manual\/Doc-2\.md cannot be read \(.+\)\. Save keeps your edit as a new note beside it\.$/.test(await kept.line(0)));
    await kept.save(0);
    const written = join(root, "notes/manual/Doc-2-1.md");
    await until("the edit kept as a new note", () => existsSync(written) && readFileSync(written, "utf8").includes("second, kept words"));
    await until("the edit gone from the page", async () => !(await kept.ids()).includes(0));
    untouched();
  });

  it("saves the edit of a note in a folder that became a link outside as a new note in Docs", async () => {
    await until("the line of the note in the linked folder", async () =>
      /^notes\/linked\/Doc-3\.md cannot be read \(.+\)\. Save keeps your edit as a new note in Docs\.$/.test(await kept.line(1)));
    await kept.select(1);
    assert.ok(await kept.js(`const button = document.querySelector("${kept.entry(1)} button[aria-label='Save as a new note']");
      button?.click(); return button !== null;`));
    const written = join(root, "notes/manual/Doc-3-1.md");
    await until("the edit kept as a new note in Docs", () => existsSync(written) && readFileSync(written, "utf8").includes("third, kept words"));
    await until("the edit gone from the page", async () => !(await kept.ids()).includes(1));
    untouched();
  });

  it("finds the note moved beside one it cannot read, and saves the edit into it", async () => {
    await until("the moved note's line", async () =>
      (await kept.line(2)) === `${MOVED_FROM} was moved to ${MOVED_TO} since. Save keeps your edit in the moved note.`);
    await kept.save(2);
    await until("the edit kept in the moved note", () => readFileSync(join(root, MOVED_TO), "utf8").includes("fourth, kept words"));
    await until("the edit gone from the page", async () => (await kept.ids()).length === 0);
    assert.deepEqual(readdirSync(join(root, "notes/manual")).filter((name) => name.startsWith("Doc-4")), ["Doc-4-moved.md"]);
    assert.equal(statSync(join(root, UNREADABLE)).mode & 0o777, 0);
    assert.equal(await kept.js(`return document.querySelector("${KEPT} .plx-kept-edit") === null`), true);
  });
});
