// The page <-> native channel under load in the real application: large
// answers (a 1 MB note and a 500 KB conversation read in turn) while
// thousands of files change under the data directory, so that answers and
// events cross the channel together. Once driven by WebDriver, once by a
// loop that runs inside the page of an application started without it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { PENLORE, envWithHome, freshHome, prepareRepository, removeHome, startApp, until } from "./support.mjs";

const CALLS = 200;
const CHURN_FILES = 2000;
const NOTE = "notes/large/One megabyte.md";
const CONVERSATION = "conversations/claude/long-talk.md";

// A 1 MB note of short paragraphs and a 500 KB conversation of many turns,
// with text beyond ASCII so that the answers carry multibyte characters.
function writeDocuments(root) {
  const paragraph = (i) => `Paragraph ${i}: quokka näive façade 文字 — the line goes on a while to fill the note.\n\n`;
  let note = "# One megabyte\n\n";
  for (let i = 0; note.length < 1 << 20; i++) note += paragraph(i);
  let talk = "# A long talk\n\n";
  for (let i = 0; talk.length < 500 << 10; i++) talk += `## ${i % 2 ? "Assistant" : "User"}\n\nTurn ${i}: ${"ünïcode ✓ ".repeat(20)}\n\n`;
  for (const [path, text] of [[NOTE, note], [CONVERSATION, talk]]) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return { [NOTE]: Buffer.byteLength(note), [CONVERSATION]: Buffer.byteLength(talk) };
}

// Writes, rewrites and removes notes under notes/churn, so that the
// watcher's events keep flowing while the calls run: `count` changes in
// small steps that yield to the event loop, then one change every 50 ms
// until `done()`. The watcher announces a folder's first change in each half
// second however many follow: writing faster would only take the processor
// from the calls.
async function churn(root, count, done) {
  const dir = join(root, "notes", "churn");
  mkdirSync(dir, { recursive: true });
  for (let i = 0; i < count || !done(); i++) {
    const path = join(dir, `n${i % 500}.md`);
    if (i % 2000 >= 1500) rmSync(path, { force: true });
    else writeFileSync(path, `# Churn ${i}\n\nchanged ${i}\n`);
    if (i >= count) await new Promise((r) => setTimeout(r, 50));
    else if (i % 25 === 24) await new Promise((r) => setTimeout(r, 5));
  }
}

// The loop, in the page: `calls` alternating read_file calls through the
// bridge's request events, one at a time; resolves with how many answers
// arrived whole and the first that did not.
const LOOP = `async (paths, sizes, calls) => {
  const call = (id, cmd, args) => new Promise((resolve) => {
    const onResponse = (e) => {
      const m = JSON.parse(e.detail);
      if (m.id !== id) return;
      window.removeEventListener("penlore:response", onResponse);
      resolve(m);
    };
    window.addEventListener("penlore:response", onResponse);
    window.dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify({ id, cmd, args }) }));
  });
  // Listens to the watcher's events as the pages do, so they cross the
  // channel between the answers.
  let events = 0;
  window.addEventListener("penlore:event", (e) => {
    if (JSON.parse(e.detail).event === "files-changed") events++;
  });
  await call(6999999, "plugin:event|listen", { event: "files-changed", target: { kind: "Any" } });
  const bytes = (text) => new TextEncoder().encode(text).length;
  let whole = 0;
  let fault = null;
  const start = performance.now();
  for (let i = 0; i < calls; i++) {
    const path = paths[i % 2];
    const answer = await call(7000000 + i, "read_file", { filePath: path });
    if (answer.ok && bytes(answer.value) === sizes[path]) whole++;
    else fault ??= { i, answer: JSON.stringify(answer).slice(0, 200) };
  }
  return { whole, fault, events, ms: Math.round(performance.now() - start) };
}`;

describe("the page <-> native channel under load", () => {
  it("answers 200 large reads while 2,000 files change, driven by WebDriver", async (t) => {
    const app = await startApp({ repository: true });
    try {
      const root = join(app.home, ".penlore");
      const sizes = writeDocuments(root);
      // The loop outlives any one WebDriver request: it is started, then
      // watched until it has an outcome.
      await app.driver.execute(`const [paths, sizes, calls] = arguments;
        (${LOOP})(paths, sizes, calls).then((r) => (window.bridgeLoop = r), (e) => (window.bridgeLoop = { fault: String(e) }));`,
        [[NOTE, CONVERSATION], sizes, CALLS]);
      let looped = false;
      const churned = churn(root, CHURN_FILES, () => looped);
      const result = await until("the loop's end", () => app.driver.execute("return window.bridgeLoop ?? null"), 900000, 250)
        .finally(() => (looped = true));
      await churned;
      const { events, ms, ...answers } = result;
      t.diagnostic(`${CALLS} calls in ${ms} ms, ${events} events`);
      assert.deepEqual(answers, { whole: CALLS, fault: null });
      assert.ok(events > 0, "events arrived between the answers");
      assert.ok(existsSync(`/proc/${app.pid}`), "the application is alive");
      assert.deepEqual(await app.driver.call("get_runtime_platform"), { ok: true, value: "desktop" });
    } finally {
      await app.stop();
    }
  });

  it("answers the same loop run from inside a page that no WebDriver drives", async (t) => {
    const home = freshHome();
    const root = prepareRepository(home);
    const sizes = writeDocuments(root);
    // The test switch runs this script in the main page; its outcome comes
    // back as a console line on the program's standard error.
    const script = join(home, "loop.js");
    writeFileSync(script, `console.log("penlore-loop started");
      (${LOOP})(${JSON.stringify([NOTE, CONVERSATION])}, ${JSON.stringify(sizes)}, ${CALLS})
        .then((result) => console.log("penlore-loop " + JSON.stringify(result)));`);
    const app = spawn(PENLORE, [], {
      env: envWithHome(home, { PENLORE_TEST_AUTOMATION: "1", PENLORE_TEST_PAGE_SCRIPT: script }),
      stdio: ["ignore", "ignore", "pipe"],
    });
    let output = "";
    app.stderr.on("data", (chunk) => (output += chunk));
    const ended = new Promise((resolve) => app.on("exit", (code, signal) => resolve(signal ?? code)));
    try {
      await until("the loop's start", () => output.includes("penlore-loop started"), 120000);
      const outcome = () => /penlore-loop (\{.*\})/.exec(output);
      await churn(root, CHURN_FILES, () => outcome() || app.exitCode !== null || app.signalCode !== null);
      const line = await until("the loop's end", () => outcome() ?? (app.exitCode ?? app.signalCode) !== null, 600000);
      assert.ok(Array.isArray(line), `the application ended: ${app.exitCode ?? app.signalCode}`);
      const { events, ms, ...answers } = JSON.parse(line[1]);
      t.diagnostic(`${CALLS} calls in ${ms} ms, ${events} events`);
      assert.deepEqual(answers, { whole: CALLS, fault: null });
      assert.ok(events > 0, "events arrived between the answers");
      assert.equal(app.exitCode, null, "the application is alive");
    } finally {
      app.kill();
      await ended;
      await removeHome(home);
    }
  });
});
