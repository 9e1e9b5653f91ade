// A question that the shell asks while the page starts, before any input, on
// a display without a window manager, as a user meets it: the display shows
// its text and buttons where it stands (the screen as a capture reads it
// matches the question's own image, which holds them), and the shell's own
// captions speak the interface language, the stored one at start and the
// one chosen later.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startWithRequests } from "./page_requests.mjs";
import { compareRegion, screenImage, windowImage } from "./screen_dump.mjs";
import { X_HELPER, until, windowState } from "./support.mjs";

const ask = (title, message) => ({ cmd: "plugin:dialog|ask", args: { message, title, kind: "warning" } });

// The accessibility bridge on: the test reads the question's words through it.
const startAsking = (lang, steps) => startWithRequests({ lang, steps, env: { NO_AT_BRIDGE: "0" } });

/**
 * Waits for the question titled `title`, checks that the display shows it
 * as it drew itself, that it asks `question` with `buttons`, and answers it
 * with Return.
 */
async function checkQuestion(app, title, question, buttons) {
  await until(`the question ${title}`, () => windowState(title, app.pid) === "viewable", 90000);
  const id = execFileSync("xdotool", ["search", "--name", `^${title}$`]).toString().trim().split("\n")[0];
  const place = Object.fromEntries(execFileSync("xdotool", ["getwindowgeometry", "--shell", id]).toString()
    .trim().split("\n").map((line) => line.split("=")).map(([key, value]) => [key, Number(value)]));
  const said = await until(`the words of ${title}`, () => {
    const tree = JSON.parse(execFileSync(X_HELPER, ["accessible", String(app.pid)]).toString());
    return tree?.texts.some((text) => text.includes(question)) ? tree : null;
  });
  assert.deepEqual([...said.buttons].sort(), [...buttons].sort(), JSON.stringify(said));
  // Its own image holds a drawing (text and buttons, not one colour); the
  // display must show that drawing at its place, not a black box.
  let last = null;
  try {
    await until(`${title} shown on the display`, () => {
      const own = windowImage(id);
      const compared = compareRegion(screenImage(), place.X, place.Y, own);
      last = compared;
      return compared.colours >= 16 && compared.black < 0.5 && compared.differing < 0.01;
    }, 30000, 250);
  } catch (error) {
    throw new Error(`${error.message}: ${JSON.stringify({ place, ...last })}`);
  }
  execFileSync("xdotool", ["windowfocus", "--sync", id, "key", "Return"]);
  await until(`the question ${title} answered`, () => windowState(title, app.pid) !== "viewable");
}

describe("a question asked as the program starts", () => {
  it("is shown with its words, in English and, once chosen, in Chinese", async () => {
    const app = startAsking("en", [
      ask("Confirm", "Delete this note?"),
      { cmd: "set_language", args: { lang: "zh" } },
      ask("Confirm again", "删除这条笔记？"),
    ]);
    try {
      await checkQuestion(app, "Confirm", "Delete this note?", ["No", "Yes"]);
      await checkQuestion(app, "Confirm again", "删除这条笔记？", ["取消", "确认"]);
    } finally {
      await app.stop();
    }
  });

  it("speaks the stored language from the start", async () => {
    const app = startAsking("zh", [ask("Confirm", "删除这条笔记？")]);
    try {
      await checkQuestion(app, "Confirm", "删除这条笔记？", ["取消", "确认"]);
    } finally {
      await app.stop();
    }
  });
});
