// The shell's own questions in the real application, as the screen shows
// them: deleting a note, dropping unsaved edits and removing the remote each
// open a dialog that is painted (not one colour, not black) with its title,
// its question and its two buttons in the accessibility tree; Return answers
// the harmless way, so a key pressed before reading destroys nothing; a
// question whose page reloads closes with it, unanswered.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ARTIFACTS, X_HELPER, elementId, reloadPage, startApp, until, windowState } from "./support.mjs";

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;
// Clicks the first element of `selector` whose text or accessible label starts with `text`.
const CLICK_NAMED = `
  const [selector, text] = arguments;
  const element = [...document.querySelectorAll(selector)].find((e) =>
    e.textContent.trim().startsWith(text) || e.getAttribute("aria-label")?.startsWith(text));
  if (!element || element.disabled) return false;
  element.click();
  return true;
`;
const NOTES = mount("notes");

describe("the native questions in the real application", () => {
  let app;
  let driver;
  let root;

  const js = (script, args) => driver.execute(script, args);
  const click = (selector, text) => until(`${selector} ${text}`, () => js(CLICK_NAMED, [selector, text]));
  const showPage = async (id) => {
    await elementId(driver, `.plx-sidebar-item[data-page-id='${id}']`);
    await js(`document.querySelector(".plx-sidebar-item[data-page-id='${id}']").click()`);
    await until(`the ${id} page`, () => js(`return document.querySelector("${mount(id)}[data-active='true']") !== null`));
  };

  /**
   * Waits for the dialog titled `title`, checks what the screen shows of it
   * and what it says, saves its picture, then presses `key` in it and waits
   * until it is gone.
   */
  const checkQuestion = async (title, question, buttons, name, key = "Return") => {
    await until(`the dialog ${title}`, () => windowState(title, app.pid) === "viewable");
    // Painted once its question is in the accessibility tree, and once the
    // screen shows more than the window's black background.
    const said = await until(`the question of ${title}`, () => {
      const tree = JSON.parse(execFileSync(X_HELPER, ["accessible", String(app.pid)]).toString());
      return tree?.texts.some((text) => text.includes(question)) ? tree : null;
    });
    assert.deepEqual([...said.buttons].sort(), [...buttons].sort(), JSON.stringify(said));
    const file = join(ARTIFACTS, `penlore-question-${name}.png`);
    const shown = await until(`${title} painted`, () => {
      const stats = JSON.parse(execFileSync(X_HELPER, ["window-shot", title, file, String(app.pid)]).toString());
      return stats.black < 0.5 && stats.dominant < 0.97 && stats.colours >= 16 ? stats : null;
    }, 30000);
    assert.ok(shown.width >= 120 && shown.height >= 60, JSON.stringify(shown));
    execFileSync("xdotool", ["search", "--name", `^${title}$`, "windowfocus", "--sync"]);
    execFileSync("xdotool", ["key", key]);
    await until(`the dialog ${title} closed`, () => windowState(title, app.pid) !== "viewable");
  };

  before(async () => {
    // The accessibility bridge on: the test reads the dialogs' texts through it.
    app = await startApp({ repository: true, env: { NO_AT_BRIDGE: "0" } });
    driver = app.driver;
    root = join(app.home, ".penlore");
    writeFileSync(join(root, ".metadata/config.toml"), 'lang = "en"\n\n[git]\nremote = ""\nbranch = "main"\n');
    mkdirSync(join(root, "notes/scratch"), { recursive: true });
    writeFileSync(join(root, "notes/scratch/2026-06-01-100.md"), "---\ndate: 2026-06-01T10:00:00Z\n---\n\nkeep this note\n");
    writeFileSync(join(root, "notes/scratch/2026-06-01-101.md"), "---\ndate: 2026-06-01T10:01:00Z\n---\n\nthe other note\n");
  });

  after(async () => {
    await app?.stop();
  });

  it("asks before deleting a note, and Return keeps it", async () => {
    await showPage("notes");
    await click(`${NOTES} .plx-file-list-item`, "keep this note");
    await until("the note in the reader", () => js(`return document.querySelector("${NOTES} .plx-file-detail-toolbar") !== null`));
    await click(`${NOTES} .plx-file-detail-toolbar button`, "Delete");
    await checkQuestion("Confirm", "Delete this note?", ["No", "Yes"], "delete");
    // Answered the harmless way: the note is still there and still shown.
    assert.ok(existsSync(join(root, "notes/scratch/2026-06-01-100.md")));
    assert.equal(await js(`return document.querySelector("${NOTES} .plx-file-detail-toolbar") !== null`), true);
  });

  it("closes a question whose page reloaded, unanswered", async () => {
    await showPage("notes");
    await click(`${NOTES} .plx-file-list-item`, "keep this note");
    await until("the note in the reader", () => js(`return document.querySelector("${NOTES} .plx-file-detail-toolbar") !== null`));
    await click(`${NOTES} .plx-file-detail-toolbar button`, "Delete");
    await until("the dialog Confirm", () => windowState("Confirm", app.pid) === "viewable");
    await reloadPage(driver);
    await until("the question closed with its page", () => windowState("Confirm", app.pid) !== "viewable");
    await until("the reloaded pages", () => js("return document.getElementById('root')?.dataset.appReady === 'true'"));
    assert.ok(existsSync(join(root, "notes/scratch/2026-06-01-100.md")));
  });

  it("asks before removing the remote, and Return keeps it", async () => {
    const remote = join(app.home, "remote.git");
    execFileSync("git", ["init", "-q", "--bare", remote]);
    assert.equal((await driver.call("set_remote", { url: remote })).ok, true);
    // The window reads the repository's state afresh.
    await reloadPage(driver);
    await until("the reloaded pages", () => js("return document.getElementById('root')?.dataset.appReady === 'true'"));
    await showPage("settings");
    const row = `${mount("settings")} [data-row='remote']`;
    await click(`${row} button`, "Edit");
    await until("the remote field", () => js(`
      const field = document.querySelector("${row} input");
      if (!field) return false;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "");
      field.dispatchEvent(new Event("input", { bubbles: true }));
      return true;`));
    await click(`${row} button`, "Save");
    await checkQuestion("Confirm", "Remove the remote repository?", ["No", "Yes"], "remove-remote");
    assert.match(readFileSync(join(root, ".metadata/config.toml"), "utf8"), /remote = ".*remote\.git"/);
  });

  it("asks before dropping unsaved edits, and Return keeps them", async () => {
    await showPage("notes");
    await click(`${NOTES} .plx-file-list-item`, "keep this note");
    await click(`${NOTES} .plx-file-detail-toolbar button`, "Edit");
    const area = await elementId(driver, `${NOTES} .plx-code-textarea`);
    await driver.request("POST", `/session/${driver.session}/element/${area}/value`, { text: " and an edit" });
    await click(`${NOTES} .plx-file-list-item`, "the other note");
    await checkQuestion("Unsaved changes", "This document has unsaved changes. Discard them?", ["Cancel", "Discard"], "discard");
    assert.match(await js(`return document.querySelector("${NOTES} .plx-code-textarea")?.value ?? ""`), /and an edit/);
  });
});
