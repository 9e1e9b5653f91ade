// The local directories page and the external files page in the real
// application: with only ~/.cursor the editor starts on Cursor; a new file,
// its save, its deletion and a new folder land on disk; a link inside
// ~/.claude that leads out is refused; a file opened from outside is edited
// in place, a change made by another program is asked about and not
// overwritten when the user declines, and a vanished file is marked missing. Screenshots of both
// pages in both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, symlinkSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ARTIFACTS, painted, recordToasts, screenshotThemes, startApp, toastSeen, until, windowState, X_HELPER } from "./support.mjs";

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;
const EDITOR = mount("editor-home");
const EXTERNAL = mount("external-files");

const CLICK_MATCH = `
  const [selector, text] = arguments;
  const element = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text || e.getAttribute("aria-label")?.startsWith(text));
  if (!element || element.disabled) return false;
  element.click();
  return true;
`;
// Types into the editor's text area as the user does (React reads the input event).
const TYPE = `
  const [selector, text] = arguments;
  const area = document.querySelector(selector);
  if (!area) return false;
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, text);
  area.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
`;
const TEXT_OF = `return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());`;

describe("local directories and external files in the real application", () => {
  let app;
  let driver;
  let home;
  let outside;

  before(async () => {
    app = await startApp({ repository: true });
    driver = app.driver;
    home = app.home;
    mkdirSync(join(home, ".cursor/rules"), { recursive: true });
    writeFileSync(join(home, ".cursor/rules/style.mdc"), "# Style rule\n\nIndent with two spaces.\n");
    writeFileSync(join(home, ".cursor/mcp.json"), "{\n  \"mcpServers\": {}\n}\n");
    outside = join(home, "elsewhere");
    mkdirSync(outside, { recursive: true });
  });
  after(async () => {
    await app?.stop();
  });

  const click = (selector, text) => until(`${selector} ${text}`, () => driver.execute(CLICK_MATCH, [selector, text]));
  const texts = (selector) => driver.execute(TEXT_OF, [selector]);
  const showPage = async (id) => {
    await until(`the ${id} item`, () => driver.execute(`return document.querySelector(".plx-sidebar-item[data-page-id='${id}']") !== null`));
    await driver.execute(`document.querySelector(".plx-sidebar-item[data-page-id='${id}']").click()`);
    await until(`the ${id} page`, () => driver.execute(`return document.querySelector("${mount(id)}[data-active='true']") !== null`));
  };
  const openEditorHome = async () => {
    await showPage("settings");
    await click(`${mount("settings")} .plx-settings-row[data-row='local-dirs'] button`, "Open");
    await until("the local directories page", () => driver.execute(`return document.querySelector("${EDITOR}[data-active='true']") !== null`));
  };
  const shownRoot = () => driver.execute(`return document.querySelector("${EDITOR} .plx-editor-home-roots button[data-active='true']")?.textContent ?? null`);
  const rows = (page) => texts(`${page} .plx-file-list-item .plx-file-list-title`);
  // Answers the shell's question dialog titled `title`: "yes" clicks its
  // right-hand button (Return alone declines), a key name presses that key.
  const answerDialog = async (title, answer) => {
    await until(`the dialog ${title}`, () => windowState(title) === "viewable");
    if (answer === "yes") {
      const at = JSON.parse(execFileSync(X_HELPER, ["window-shot", title, join(ARTIFACTS, "penlore-question-answered.png")]).toString());
      execFileSync("xdotool", ["mousemove", "--sync", String(at.x + Math.round(at.width * 0.75)), String(at.y + at.height - 12), "click", "1"]);
    } else {
      execFileSync("xdotool", ["search", "--name", `^${title}$`, "windowfocus", "--sync"]);
      execFileSync("xdotool", ["key", answer]);
    }
    await until(`the dialog ${title} closed`, () => windowState(title) !== "viewable");
  };

  it("starts on Cursor when only ~/.cursor exists; new file, save, delete and new folder land on disk", async () => {
    await openEditorHome();
    await until("the Cursor root", async () => (await shownRoot()) === "Cursor");
    assert.equal(await driver.execute(`return document.querySelector("${EDITOR} .plx-editor-home-roots button").disabled`), true, "Claude is missing");
    await until("the Cursor folder's rows", async () => (await rows(EDITOR)).join() === "rules,mcp.json");

    await click(`${EDITOR} button`, "New File");
    const created = join(home, ".cursor/untitled.md");
    await until("untitled.md on disk", () => existsSync(created));
    await until("the editor", () => driver.execute(TYPE, [`${EDITOR} textarea`, "# Written here\n\nfrom the page\n"]));
    await click(`${EDITOR} .plx-file-detail-toolbar button`, "Save");
    await until("the saved text on disk", () => readFileSync(created, "utf8") === "# Written here\n\nfrom the page\n");
    await until("the saved text rendered", () => driver.execute(`return [...document.querySelectorAll("${EDITOR} .plx-detail-pane h1")].some((h) => h.textContent === "Written here")`));

    await click(`${EDITOR} .plx-file-detail-toolbar button`, "Delete");
    await answerDialog("Confirm", "yes");
    await until("untitled.md gone", () => !existsSync(created));
    await until("the reader cleared", () => driver.execute(`return document.querySelector("${EDITOR} .plx-file-detail-toolbar") === null`));

    await click(`${EDITOR} button`, "New Folder");
    await until("new-folder on disk", () => existsSync(join(home, ".cursor/new-folder")) && statSync(join(home, ".cursor/new-folder")).isDirectory());
    await until("inside new-folder", () => driver.execute(`return document.querySelector("${EDITOR} .plx-editor-home-location")?.textContent === "new-folder"`));
    await click(`${EDITOR} button`, "Up");
    await until("back at the root", async () => (await rows(EDITOR)).includes("rules"));
  });

  it("refuses a link inside ~/.claude that leads out of it", async () => {
    writeFileSync(join(outside, "secret.md"), "# Not for the editor\n");
    mkdirSync(join(home, ".claude"));
    writeFileSync(join(home, ".claude/CLAUDE.md"), "# Memory\n");
    symlinkSync(join(outside, "secret.md"), join(home, ".claude/escape.md"));
    symlinkSync(outside, join(home, ".claude/away"));

    await click(`${EDITOR} .plx-pane-header button`, "Refresh");
    await click(`${EDITOR} .plx-editor-home-roots button`, "Claude");
    await until("the Claude rows", async () => (await rows(EDITOR)).join() === "away,CLAUDE.md,escape.md");
    await click(`${EDITOR} .plx-file-list-item`, "escape.md");
    await until("the refusal in the reader", () => driver.execute(`return document.querySelector("${EDITOR} .plx-outside-file-error")?.textContent === "Path escapes editor root"`));
    await click(`${EDITOR} .plx-file-list-item`, "awayFolder");
    await until("the refusal in the list", () => driver.execute(`return document.querySelector("${EDITOR} .plx-editor-home-error")?.textContent === "Path escapes editor root"`));
    assert.equal(readFileSync(join(outside, "secret.md"), "utf8"), "# Not for the editor\n");

    await click(`${EDITOR} button`, "Up");
    await click(`${EDITOR} .plx-file-list-item`, "CLAUDE.md");
    const ready = `return document.querySelector("${EDITOR} .plx-detail-pane h1")?.textContent === "Memory"`;
    await until("CLAUDE.md in the reader", () => driver.execute(ready));
    await screenshotThemes(driver, "penlore-editor-home", {
      prepare: async () => {
        await openEditorHome();
        await click(`${EDITOR} .plx-editor-home-roots button`, "Claude");
        await click(`${EDITOR} .plx-file-list-item`, "CLAUDE.md");
      },
      ready,
    });
  });

  it("edits a file opened from outside in place, does not overwrite another program's change unasked, and marks a vanished file", async () => {
    const todo = join(outside, "todo.md");
    const gone = join(outside, "gone.txt");
    writeFileSync(todo, "# Todo\n\n- first\n");
    writeFileSync(gone, "short-lived\n");
    const openFromOutside = (path) => driver.call("plugin:event|emit", { event: "system-open-file", payload: path });

    await openFromOutside(gone);
    await until("gone.txt on the external files page", () => driver.execute(`return document.querySelector("${EXTERNAL}[data-active='true'] pre")?.textContent === "short-lived\\n"`));
    await openFromOutside(todo);
    const todoShown = `return document.querySelector("${EXTERNAL} .plx-detail-pane h1")?.textContent === "Todo"`;
    await until("todo.md in the reader", () => driver.execute(todoShown));

    await click(`${EXTERNAL} .plx-file-detail-toolbar button`, "Edit");
    await until("the editor", () => driver.execute(TYPE, [`${EXTERNAL} textarea`, "# Todo\n\n- first\n- second\n"]));
    await recordToasts(driver);
    await click(`${EXTERNAL} .plx-file-detail-toolbar button`, "Save");
    await until("the save on disk", () => readFileSync(todo, "utf8") === "# Todo\n\n- first\n- second\n");

    // Another program writes the file; the next save asks first, and declining writes nothing.
    writeFileSync(todo, "# Todo\n\nrewritten elsewhere\n");
    const later = new Date(Date.now() + 5000);
    utimesSync(todo, later, later);
    // The page has taken the first save's answer and the listing that follows it.
    await toastSeen(driver, "File saved");
    await until("the first save done", () => driver.execute(`return [...document.querySelectorAll("${EXTERNAL} .plx-pane-header button")]
      .some((b) => b.textContent.trim() === "Clear all" && !b.disabled)`));
    await until("the new text in the editor", async () => {
      await driver.execute(TYPE, [`${EXTERNAL} textarea`, "# Todo\n\n- mine\n"]);
      await painted(driver);
      return (await driver.execute(`return document.querySelector("${EXTERNAL} textarea")?.value`)) === "# Todo\n\n- mine\n";
    });
    await click(`${EXTERNAL} .plx-file-detail-toolbar button`, "Save");
    await answerDialog("File changed", "Escape");
    // The Save button is disabled while a save runs, the question included.
    await until("the declined save ended", () => driver.execute(`return [...document.querySelectorAll("${EXTERNAL} .plx-file-detail-toolbar button")].some((b) => b.getAttribute("aria-label")?.startsWith("Save") && !b.disabled)`));
    assert.equal(readFileSync(todo, "utf8"), "# Todo\n\nrewritten elsewhere\n");
    assert.equal(await driver.execute(`return document.querySelector("${EXTERNAL} textarea")?.value`), "# Todo\n\n- mine\n", "the edit is kept");
    // Back to the saved text, the edit can be left without a question.
    await until("the editor", () => driver.execute(TYPE, [`${EXTERNAL} textarea`, "# Todo\n\n- first\n- second\n"]));
    await click(`${EXTERNAL} .plx-file-detail-toolbar button`, "Preview");

    rmSync(gone);
    await click(`${EXTERNAL} .plx-pane-header button`, "Refresh");
    await until("the Missing badge", async () =>
      (await texts(`${EXTERNAL} .plx-file-list-item .plx-badge[data-tone='danger']`)).join() === "Missing");
    assert.deepEqual((await rows(EXTERNAL)).sort(), ["gone.txt", "todo.md"]);

    await until("todo.md in the reader", () => driver.execute(todoShown));
    await screenshotThemes(driver, "penlore-external-files", {
      prepare: async () => {
        await showPage("external-files");
        await click(`${EXTERNAL} .plx-file-list-item .plx-file-list-title`, "todo.md");
      },
      ready: `return document.querySelector("${EXTERNAL} .plx-detail-pane h1")?.textContent === "Todo" &&
        document.querySelectorAll("${EXTERNAL} .plx-file-list-item .plx-badge[data-tone='danger']").length === 1`,
    });
  });
});
