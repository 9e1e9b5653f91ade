// A question that the shell asks while the page starts, before any input, on
// a display without a window manager, as a user meets it: the display shows
// its text and buttons where it stands (the screen as a capture reads it
// matches the question's own image, which holds them), and the shell's own
// captions speak the interface language, the stored one at start and the
// one chosen later.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { compareRegion, screenImage, windowImage } from "./screen_dump.mjs";
import { PENLORE, X_HELPER, envWithHome, freshHome, prepareRepository, until, windowState } from "./support.mjs";

// The page's script: once the page has had its first answer, asks the
// questions of `QUESTIONS` one after the other, each once the one before is
// answered, as the pages ask (no captions: the shell's own). A
// `set_language` step chooses the interface language between two of them.
const pageScript = (steps) => `(() => {
  const steps = ${JSON.stringify(steps)};
  let next = 0;
  const send = () => {
    const step = steps[next];
    if (!step) return;
    window.dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify({ id: 7000 + next, ...step }) }));
  };
  window.addEventListener("penlore:response", (event) => {
    if (JSON.parse(event.detail).id !== 7000 + next) return;
    next += 1;
    send();
  });
  const root = document.getElementById("root");
  if (root.dataset.appReady === "true") return send();
  new MutationObserver((_, observer) => {
    if (root.dataset.appReady !== "true") return;
    observer.disconnect();
    send();
  }).observe(root, { attributes: true });
})();`;

const ask = (title, message) => ({ cmd: "plugin:dialog|ask", args: { message, title, kind: "warning" } });

/** Starts the program as a user's session does, with `lang` stored and the page asking `steps`. */
function startAsking(lang, steps) {
  const home = freshHome();
  const root = prepareRepository(home);
  writeFileSync(join(root, ".metadata/config.toml"), `lang = "${lang}"\n\n[git]\nremote = ""\nbranch = "main"\n`);
  const script = join(home, "ask.js");
  writeFileSync(script, pageScript(steps));
  // The accessibility bridge on: the test reads the question's words through it.
  const env = envWithHome(home, { PENLORE_TEST_AUTOMATION: "1", PENLORE_TEST_PAGE_SCRIPT: script, NO_AT_BRIDGE: "0" });
  const child = spawn(PENLORE, [], { env, stdio: "ignore" });
  return {
    pid: child.pid,
    async stop() {
      child.kill();
      await until("the program's end", () => !existsSync(`/proc/${child.pid}`) || child.exitCode !== null);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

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
