// Benchmark (not run by the test suites): the real application used for a
// long while, and the web process's private memory along the way. The main
// window goes from page to page (every page in turn, a switch every
// STEP_MS), and on each visit of the search page a word is typed into it
// and searched (Enter: a full-text search) and the quick search is asked
// (`fuzzy_search_files`), as a user of the tray application would for
// weeks. Every SAMPLE seconds the private memory of the web processes is
// read (and its dirty part); the run prints the series, its level after the
// first WARM minutes, and how far it moved from that level afterwards.
//
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
//     env PENLORE_BIN=build/desktop/penlore-desktop \
//     node bench/app_soak.mjs [--minutes 30] [--warm 5] [--notes 100000] [--data DIR]
//                             [--pages a,b] [--no-search]
//
// --pages limits the switches to those pages (to find which one keeps
// memory); --no-search leaves the searches out. The data directory is the
// one app_at_scale.mjs makes (and made here the same way when missing).
import { dirname, join, resolve } from "node:path";
import { dataHome, inPage, startProgram, webProcessPrivateKb } from "./app_support.mjs";
import { until } from "../tests/e2e/support.mjs";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const MINUTES = Number(option("--minutes", "30"));
const WARM = Number(option("--warm", "5"));
const NOTES = Number(option("--notes", "100000"));
const DATA = resolve(option("--data", "/var/tmp/penlore-app-bench"));
const SAMPLE_S = Number(option("--sample", "30"));
const STEP_MS = Number(option("--step", "300"));
const SEARCH = !process.argv.includes("--no-search");
const PAGES = option("--pages", "dashboard,search,ai-records,notes,clipboard,favorites,imports,claude-config,editor-home,external-files,settings").split(",");
const BINARY = resolve(process.env.PENLORE_BIN ?? "build/desktop/penlore-desktop");
const BENCH_DIR = resolve(process.env.BENCH_DIR ?? join(dirname(BINARY), "..", "bench"));
const WORDS = ["commit", "branch", "render", "widget", "schema", "release", "sqlite", "session"];

const home = dataHome(DATA, NOTES, BENCH_DIR);
const { driver, pid, stop } = await startProgram(BINARY, home);
const mib = (kb) => (kb / 1024).toFixed(1);
try {
  await until("the page's first answer", async () =>
    (await driver.execute("return document.getElementById('root')?.dataset.appReady ?? null")) === "true", 180000);
  const started = Date.now();
  const samples = [];
  let steps = 0;
  let searches = 0;
  const sample = () => {
    const minute = (Date.now() - started) / 60000;
    const memory = webProcessPrivateKb(pid);
    samples.push([minute, memory.private, memory.dirty]);
    console.log(`${minute.toFixed(1)} min: web process private ${mib(memory.private)} MiB (dirty ${mib(memory.dirty)} MiB) after ${steps} switches`);
  };
  sample();
  while (Date.now() - started < MINUTES * 60000) {
    // One sample period of use, run in the page.
    const done = await inPage(driver, `
      const [pages, words, stepMs, periodMs, search, first] = args;
      const sleep = (t) => new Promise((r) => setTimeout(r, t));
      const call = (cmd, a) => new Promise((resolve) => {
        const id = 800000000 + Math.floor(Math.random() * 1e8);
        const on = (e) => { const m = JSON.parse(e.detail); if (m.id !== id) return; removeEventListener("penlore:response", on); resolve(m.ok); };
        addEventListener("penlore:response", on);
        dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify({ id, cmd, args: a }) }));
      });
      const end = performance.now() + periodMs;
      let step = first;
      let searches = 0;
      while (performance.now() < end) {
        const page = pages[step % pages.length];
        document.querySelector(".plx-sidebar-item[data-page-id='" + page + "']")?.click();
        await sleep(stepMs);
        if (search && page === "search") {
          const input = document.querySelector(".plx-search-input");
          if (input) {
            const word = words[step % words.length];
            const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
            set.call(input, word);
            input.dispatchEvent(new Event("input", { bubbles: true }));
            await sleep(50);
            input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
            await sleep(stepMs);
          }
          await call("fuzzy_search_files", { query: words[(step + 3) % words.length].slice(0, 3), limit: 10 });
          searches += 2;
        }
        step++;
      }
      return [step - first, searches];`, [PAGES, WORDS, STEP_MS, SAMPLE_S * 1000, SEARCH, steps]);
    if (!Array.isArray(done)) throw new Error(`the page's loop: ${JSON.stringify(done)}`);
    steps += done[0];
    searches += done[1];
    sample();
  }
  console.log(`\n${steps} page switches and ${searches} searches (full-text and quick, half each) in ${MINUTES} min (${PAGES.length} pages), ${NOTES} notes`);
  // The target's series (all private memory) and the dirty part alone, which
  // leaves out the library code that comes and goes.
  for (const [name, column] of [["private memory", 1], ["private dirty memory", 2]]) {
    const after = samples.filter(([minute]) => minute >= WARM).map((sample) => sample[column]);
    const level = after[0] ?? 0;
    const most = after.map((kb) => kb - level).reduce((a, b) => (Math.abs(b) > Math.abs(a) ? b : a), 0);
    const last = samples.at(-1)[column];
    console.log(`web process ${name}: ${mib(samples[0][column])} MiB at start, ${mib(level)} MiB after ${WARM} min, ${mib(last)} MiB at the end`);
    console.log(`  after ${WARM} min: at most ${most >= 0 ? "+" : ""}${mib(most)} MiB from that level; end ${last - level >= 0 ? "+" : ""}${mib(last - level)} MiB`);
  }
} finally {
  await stop().catch(() => {});
}
