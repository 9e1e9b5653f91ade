// The window's keys typed on the real X keyboard: the application's shortcuts
// act from the note composer and the search field (a search typed after
// Ctrl+K goes to the search, not into a note), Escape leaves a text field,
// Ctrl+E starts an edit with the caret after the front matter,
// Ctrl+Shift+S stars the note in the editor as it does in the reader,
// after Escape in an edited note Ctrl+K goes to the search, and Ctrl+E puts
// the caret back in the edit.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { elementId, pressKeys, startApp, typeKeys, until } from "./support.mjs";

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;
const NOTES = mount("notes");
const COMPOSER = `${NOTES} .plx-note-composer-input`;

describe("keys on the real keyboard", () => {
  let app;
  let driver;
  let root;

  const js = (script, args) => driver.execute(script, args);
  const click = async (css) => driver.request("POST", `/session/${driver.session}/element/${await elementId(driver, css)}/click`, {});
  const keys = (...names) => pressKeys(app.pid, names);
  const type = typeKeys;
  const focused = () => js("return document.activeElement?.className ?? ''");
  const current = () => js("return document.querySelector(\".plx-app-page-mount[data-active='true']\")?.dataset.pageId ?? null");
  const showPage = async (id) => {
    await click(`.plx-sidebar-item[data-page-id='${id}']`);
    await until(`the ${id} page`, async () => (await current()) === id);
  };
  // Opens the note whose row shows `title`, once its reader shows `body`.
  const openNote = async (title, body) => {
    await until(`the note ${title} opened`, () => js(`const row = [...document.querySelectorAll("${NOTES} .plx-file-list-item")].find((r) => r.textContent.includes(${JSON.stringify(title)}));
      if (!row) return false; row.click(); return true;`));
    await until(`the note ${title} in the reader`, () => js(`return document.querySelector("${NOTES} .markdown-body")?.textContent.includes(${JSON.stringify(body)}) ?? false`));
  };
  // Starts the open note's edit with Ctrl+E from outside any field.
  const editWithCtrlE = async () => {
    await js("document.activeElement?.blur()");
    keys("ctrl+e");
    await until("the editor focused", async () => (await focused()).includes("plx-code-textarea"));
  };
  const scratchNotes = () => {
    try {
      return readdirSync(join(root, "notes/scratch")).length;
    } catch {
      return 0;
    }
  };

  before(async () => {
    app = await startApp({ repository: true });
    driver = app.driver;
    root = join(app.home, ".penlore");
    mkdirSync(join(root, "notes/manual"), { recursive: true });
    writeFileSync(join(root, "notes/manual/Caret.md"), "---\ntitle: Caret\ntags: keys\n---\n\n# Caret\n\nthe body\n");
  });

  after(async () => {
    await app?.stop();
  });

  it("opens the search with Ctrl+K from the composer, and what is typed there is a search, not a note", async () => {
    await showPage("notes");
    await click(COMPOSER);
    await until("the composer focused", async () => (await focused()).includes("plx-note-composer-input"));
    const notesBefore = scratchNotes();
    keys("ctrl+k");
    await until("the search page with its field focused", async () =>
      (await current()) === "search" && (await focused()).includes("plx-search-input"));
    type("zebracorn");
    keys("Return");
    await until("the search run", () => js(`return document.querySelector("${mount("search")} .plx-search-status, ${mount("search")} .plx-search-count") !== null`));
    assert.equal(await js(`return document.querySelector("${mount("search")} .plx-search-input").value`), "zebracorn");
    assert.equal(await js(`return document.querySelector("${COMPOSER}").value`), "");
    assert.equal(scratchNotes(), notesBefore, "no note was saved");

    // Ctrl+4 from the search field goes back to the notes page.
    keys("ctrl+4");
    await until("the notes page", async () => (await current()) === "notes");
  });

  it("leaves the composer on Escape: keys typed next do not reach it", async () => {
    await showPage("notes");
    await click(COMPOSER);
    await until("the composer focused", async () => (await focused()).includes("plx-note-composer-input"));
    keys("a", "b");
    await until("the typed text", async () => (await js(`return document.querySelector("${COMPOSER}").value`)) === "ab");
    keys("Escape");
    await until("the composer left", async () => !(await focused()).includes("plx-note-composer-input"));
    keys("c", "Return");
    // The keys after Escape went nowhere; a later key in the field proves they were handled.
    await click(COMPOSER);
    keys("d");
    await until("the key typed after coming back", async () => (await js(`return document.querySelector("${COMPOSER}").value`)) === "abd");
    assert.equal(scratchNotes(), 0);
    await js(`const c = document.querySelector("${COMPOSER}");
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(c, "");
      c.dispatchEvent(new Event("input", { bubbles: true }));`);
  });

  it("starts an edit with Ctrl+E, its caret after the front matter", async () => {
    await showPage("notes");
    await until("the Docs tab", () => js(`const tab = [...document.querySelectorAll("${NOTES} button")].find((b) => b.textContent.trim() === "Docs");
      if (!tab) return false; tab.click(); return true;`));
    await openNote("Caret", "the body");
    await editWithCtrlE();
    type("typed ");
    await until("the typed words in the editor", () => js(`return document.querySelector("${NOTES} .plx-code-textarea").value.includes("typed ")`));
    assert.equal(await js(`return document.querySelector("${NOTES} .plx-code-textarea").value`),
      "---\ntitle: Caret\ntags: keys\n---\n\ntyped # Caret\n\nthe body\n");
    keys("ctrl+s");
    // A boolean, not the element: an element the save takes away while its
    // handle is made answers "stale element".
    await until("the edit saved", () => js(`return document.querySelector("${NOTES} .plx-code-textarea") === null`));
  });

  it("starts an edit of the open note with Ctrl+E from the composer, which does not need that key", async () => {
    await click(COMPOSER);
    await until("the composer focused", async () => (await focused()).includes("plx-note-composer-input"));
    keys("ctrl+e");
    await until("the editor focused", async () => (await focused()).includes("plx-code-textarea"));
    assert.match(await js(`return document.querySelector("${NOTES} .plx-code-textarea").value`), /typed # Caret/);
    assert.equal(await js(`return document.querySelector("${COMPOSER}").value`), "");
  });

  it("stars the note with Ctrl+Shift+S in the editor, which neither saves nor ends the edit", async () => {
    const STAR = `${NOTES} .plx-detail-icon-button[aria-label^='Add favorite']`;
    const STARRED = `${NOTES} .plx-detail-icon-button[aria-label^='Remove favorite']`;
    writeFileSync(join(root, "notes/manual/Starred.md"), "---\ntitle: Starred\n---\n\n# Starred\n\nthe text\n");
    await showPage("notes");
    await until("the note opened", () => js(`const row = [...document.querySelectorAll("${NOTES} .plx-file-list-item")].find((r) => r.textContent.includes("Starred"));
      if (!row) return false; row.click(); return true;`));
    await until("the note in the reader, not starred", () => js(`return document.querySelector("${NOTES} .markdown-body")?.textContent.includes("the text") === true
      && document.querySelector("${STAR}") !== null`));
    await editWithCtrlE();
    type("unsaved ");
    await until("the typed words in the editor", () => js(`return document.querySelector("${NOTES} .plx-code-textarea").value.includes("unsaved ")`));
    keys("ctrl+shift+s");
    await until("the note starred", () => js(`return document.querySelector("${STARRED}") !== null`));
    assert.equal(await js(`return document.querySelector("${NOTES} .plx-code-textarea")?.value.includes("unsaved ") ?? false`), true, "still editing");
    assert.doesNotMatch(readFileSync(join(root, "notes/manual/Starred.md"), "utf8"), /unsaved/);
    // Ctrl+S still saves.
    keys("ctrl+s");
    await until("the edit saved", () => js(`return document.querySelector("${NOTES} .plx-code-textarea") === null`));
    assert.match(readFileSync(join(root, "notes/manual/Starred.md"), "utf8"), /unsaved # Starred/);
  });
  it("goes to the search with Ctrl+K after any number of Escapes in an edited note, which keeps its edit", async () => {
    writeFileSync(join(root, "notes/manual/Escape.md"), "---\ntitle: Escape\n---\n\n# Escape\n\nthe words\n");
    const EDITOR = `${NOTES} .plx-code-textarea`;
    for (const escapes of [1, 2, 3]) {
      await showPage("notes");
      await openNote("Escape", "the words");
      await editWithCtrlE();
      type(`edit${escapes} `);
      await until("the typed words in the editor", () => js(`return document.querySelector("${EDITOR}").value.includes("edit${escapes} ")`));
      keys(...Array(escapes).fill("Escape"), "ctrl+k");
      await until(`the search page with its field focused after ${escapes} Escape(s)`, async () =>
        (await current()) === "search" && (await focused()).includes("plx-search-input"));
      // The edit waits on its page; Ctrl+S there saves it.
      keys("ctrl+4");
      await until("the notes page", async () => (await current()) === "notes");
      await js(`document.querySelector("${EDITOR}").focus()`);
      keys("ctrl+s");
      await until("the edit saved", () => js(`return document.querySelector("${EDITOR}") === null`));
      assert.match(readFileSync(join(root, "notes/manual/Escape.md"), "utf8"), new RegExp(`edit${escapes} `));
    }
  });

  it("puts the caret back where it was with Ctrl+E after Escape, whatever came between, and every key typed next reaches the edit", async () => {
    writeFileSync(join(root, "notes/manual/Back.md"), "---\ntitle: Back\n---\n\n# Back\n\nthe words\n");
    const EDITOR = `${NOTES} .plx-code-textarea`;
    const text = () => js(`return document.querySelector("${EDITOR}")?.value ?? null`);
    await showPage("notes");
    await openNote("Back", "the words");
    await editWithCtrlE();
    type("one ");
    await until("the first words in the editor", async () => (await text())?.includes("one "));
    // What comes between Escape and Ctrl+E: nothing, or the search and back.
    for (const [between, words] of [[[], "two "], [["ctrl+k"], "three "]]) {
      keys("Escape", ...between);
      if (between.length > 0) {
        await until("the search page", async () => (await current()) === "search");
        keys("ctrl+4");
      }
      await until("the edit left, its page shown", async () => (await current()) === "notes" && !(await focused()).includes("plx-code-textarea"));
      // The words follow Ctrl+E at once: none may wait for the caret.
      keys("ctrl+e");
      type(words);
      await until(`"${words}" in the editor`, async () => (await text())?.includes(words));
    }
    assert.equal(await text(), "---\ntitle: Back\n---\n\none two three # Back\n\nthe words\n");
    keys("ctrl+s");
    await until("the edit saved", () => js(`return document.querySelector("${EDITOR}") === null`));
    assert.match(readFileSync(join(root, "notes/manual/Back.md"), "utf8"), /one two three # Back/);
  });
});
