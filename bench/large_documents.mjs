// Benchmark (not run by the test suites): large documents opened in the real
// application on the notes page, driven through WebKitWebDriver. For each
// document: the time from the click on its row to the first frame showing
// its text, and the longest time the page's thread was busy at once from the
// click until its first windows are drawn and scrolled through (a timer in
// the page, and the web view's long-task entries where it reports them).
//
//   xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
//     env PENLORE_BIN=build/desktop/penlore node bench/large_documents.mjs [runs] [only]
//
// `only` picks documents by name ("note-5m,table-5000"). A document that
// shows nothing within the cap is reported as such and ends the run of the
// program (its page does not answer any more).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CLICK_CONTAINING, startApp, until } from "../tests/e2e/support.mjs";
import { installResponsivenessProbe, largeNote, largeTable } from "../tests/e2e/large-documents.mjs";

const DOCUMENTS = [
  { name: "note-100k", text: () => largeNote(100 * 1024), marker: "line 000000" },
  { name: "note-1m", text: () => largeNote(1024 * 1024), marker: "line 000000" },
  { name: "note-5m", text: () => largeNote(5 * 1024 * 1024), marker: "line 000000" },
  { name: "table-500", text: () => largeTable(500), marker: "r0c0" },
  { name: "table-5000", text: () => largeTable(5000), marker: "r0c0" },
];
const CAP_MS = 180_000;
const mount = ".plx-app-page-mount[data-page-id='notes']";
const detail = `${mount} .plx-detail-scroll`;

const runs = Number(process.argv[2] ?? 3);
const only = process.argv[3]?.split(",");
const chosen = DOCUMENTS.filter((d) => !only || only.includes(d.name));

// A call into the page that gives up after `ms` (a frozen page never answers).
async function within(ms, call) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error("no answer")), ms);
  });
  try {
    return await Promise.race([call(), limit]);
  } finally {
    clearTimeout(timer);
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const figure = (xs) => `median ${median(xs)} ms (min ${Math.min(...xs)}, max ${Math.max(...xs)})`;

async function openApp() {
  const app = await startApp({ repository: true });
  const manual = join(app.home, ".penlore", "notes", "manual");
  mkdirSync(manual, { recursive: true });
  for (const doc of chosen) writeFileSync(join(manual, `${doc.name}.md`), doc.text());
  writeFileSync(join(manual, "small.md"), "# Small\n\nsmall note marker\n");
  const { driver } = app;
  await until("the notes page", () => driver.execute(`
    const item = document.querySelector(".plx-sidebar-item[data-page-id='notes']");
    if (item) item.click();
    return document.querySelector("${mount}[data-active='true']") !== null`));
  await until("the Docs tab", () => driver.execute(CLICK_CONTAINING, [`${mount} .plx-pane-tab-button`, "Docs"]));
  await until("the notes", async () =>
    (await driver.execute(`return document.querySelectorAll("${mount} .plx-file-list-item").length`)) === chosen.length + 1);
  await installResponsivenessProbe(driver);
  return app;
}

async function measure(driver, doc) {
  // From a small note, so that the large one's text is what appears.
  await until("the small note", async () => {
    if (await driver.execute(`return document.querySelector("${detail}")?.textContent.includes("small note marker") ?? false`)) return true;
    await driver.execute(CLICK_CONTAINING, [`${mount} .plx-file-list-item`, "Small"]);
    return false;
  }, 60000, 500);
  await new Promise((r) => setTimeout(r, 500));
  // The click and the watch for the first content run in the page.
  await driver.execute(`
    window.__penloreProbe.reset();
    const [marker, selector, name] = arguments;
    const state = window.__penloreOpen = { firstMs: null };
    const start = performance.now();
    const watch = () => {
      const body = document.querySelector(selector + " .markdown-body");
      if (body && [...body.children].slice(0, 3).some((c) => c.textContent.includes(marker))) {
        state.firstMs = Math.round(performance.now() - start);
      } else {
        requestAnimationFrame(watch);
      }
    };
    requestAnimationFrame(watch);
    const row = [...document.querySelectorAll("${mount} .plx-file-list-item")].find((e) => e.textContent.includes(name));
    row.click();`, [doc.marker, detail, doc.name]);
  const end = Date.now() + CAP_MS;
  let first = null;
  while (first === null) {
    if (Date.now() > end) return null;
    try {
      first = await within(end - Date.now(), () => driver.execute("return window.__penloreOpen.firstMs"));
    } catch {
      return null;
    }
    if (first === null) await new Promise((r) => setTimeout(r, 50));
  }
  // The rest of the first window, then the next ones as the view scrolls to their end.
  try {
    for (let i = 0; i < 10; i++) {
      await within(CAP_MS, () => driver.execute(`const s = document.querySelector("${detail}"); s.scrollTop = s.scrollHeight;`));
      await new Promise((r) => setTimeout(r, 300));
    }
    await new Promise((r) => setTimeout(r, 2000));
    const probe = await within(CAP_MS, () => driver.execute("return window.__penloreProbe.report()"));
    return { first, ...probe };
  } catch (error) {
    // The program ended under the driver (the shell's own fault with large
    // answers, not the page's): the first content stands, the rest is lost.
    return { first, longestGapMs: null, longestTaskMs: null, longTasks: null, ended: String(error).slice(0, 80) };
  }
}

const results = Object.fromEntries(chosen.map((d) => [d.name, []]));
let longTaskSupport = null;
for (let run = 0; run < runs; run++) {
  let app = await openApp();
  try {
    for (const doc of chosen) {
      const figures = await measure(app.driver, doc);
      results[doc.name].push(figures);
      console.log(run, doc.name, figures ? JSON.stringify(figures) : `nothing shown within ${CAP_MS / 1000} s`);
      if (figures) longTaskSupport = figures.longTasks !== null;
      if (!figures || figures.ended) {
        await app.stop().catch(() => {});
        app = await openApp();
      }
    }
  } finally {
    await app.stop().catch(() => {});
  }
}

console.log(`\n${runs} runs; long-task entries ${longTaskSupport ? "reported" : "not reported"} by this web view`);
for (const doc of chosen) {
  const shown = results[doc.name].filter(Boolean);
  const missing = results[doc.name].length - shown.length;
  if (shown.length === 0) {
    console.log(`${doc.name}: nothing shown within ${CAP_MS / 1000} s in ${missing} runs`);
    continue;
  }
  const probed = shown.filter((f) => f.longestGapMs !== null);
  console.log(`${doc.name}: first content ${figure(shown.map((f) => f.first))}; ` +
    (probed.length ? `longest busy stretch ${figure(probed.map((f) => f.longestGapMs))}` : "program ended before the probe was read") +
    (longTaskSupport && probed.length ? `; longest long task ${figure(probed.map((f) => Math.round(f.longestTaskMs)))}` : "") +
    (missing ? `; ${missing} runs showed nothing within ${CAP_MS / 1000} s` : ""));
}
