// What the end-to-end tests of unsaved edits share: the notes page of a
// driven program with its document editor, typed on the real keyboard, and
// the shell's questions answered with the real pointer and keyboard.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { X_HELPER, elementId, pressKeys, typeKeys, until, windowState } from "./support.mjs";

export const NOTES = ".plx-app-page-mount[data-page-id='notes']";
export const EDITOR = `${NOTES} .plx-code-textarea`;
// The accessibility bridge on: the tests read and press the dialogs' buttons through it.
export const WITH_ACCESSIBILITY = { NO_AT_BRIDGE: "0" };

/** The page helpers of one driven program. */
export function pageOf(driver, pid) {
  const js = (script, args) => driver.execute(script, args);
  return {
    js,
    keys: (...names) => pressKeys(pid, names),
    type: typeKeys,
    editorText: () => js(`return document.querySelector("${EDITOR}")?.value ?? null`),
    /**
     * Starts an edit of the open note with Ctrl+E and waits until the editor
     * has the input focus: keys typed before then (on a busy machine the
     * editor is shown a moment before it takes the focus) would go elsewhere.
     */
    async startEdit() {
      await js("document.activeElement?.blur()");
      pressKeys(pid, ["ctrl+e"]);
      await until("the editor focused", () => js(`return document.activeElement === document.querySelector("${EDITOR}")`));
    },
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

/**
 * Waits for the dialog titled `title` (at most `within` ms), checks its
 * buttons (and that its text holds each of `says`), runs `whileShown` and
 * clicks `button` with the pointer.
 */
export async function answerDialog(pid, title, buttons, button, { says = [], whileShown = async () => {}, within = 60000 } = {}) {
  await until(`the dialog ${title}`, () => windowState(title, pid) === "viewable", within);
  const said = await until(`the buttons of ${title} and its words ${JSON.stringify(says)}`, () => {
    const tree = JSON.parse(execFileSync(X_HELPER, ["accessible", String(pid)]).toString());
    return tree?.buttons.length && says.every((words) => tree.texts.some((text) => text.includes(words))) ? tree : null;
  });
  assert.deepEqual([...said.buttons].sort(), [...buttons].sort(), JSON.stringify(said));
  await whileShown();
  const at = await until(`the button ${button}`, () => JSON.parse(execFileSync(X_HELPER, ["button", button, String(pid)]).toString()));
  execFileSync("xdotool", ["mousemove", String(at.x), String(at.y), "click", "1"]);
  await until(`the dialog ${title} closed`, () => windowState(title, pid) !== "viewable");
}

/** Waits for the dialog titled `title` and closes it with Escape, answering nothing. */
export async function dismissDialog(pid, title) {
  await until(`the dialog ${title}`, () => windowState(title, pid) === "viewable");
  execFileSync("xdotool", ["search", "--name", `^${title}$`, "windowfocus", "--sync"]);
  execFileSync("xdotool", ["key", "Escape"]);
  await until(`the dialog ${title} closed`, () => windowState(title, pid) !== "viewable");
}

