// Benchmark (not run by the test suites): the real application against a
// git repository of generated notes (one commit, packed), driven through
// WebKitWebDriver, with the figures a user feels at start and while typing,
// each beside its yardstick in the same run:
//
// - the first search straight after start: `search_all` of a rare word sent
//   by the main page the moment it has had its first answer (while the
//   dashboard loads and the start-up pass runs), against `rg -l` of the
//   word over the searched folders, taken in turns with the application;
// - the dashboard's `get_stats`: its first answer at start and, once the
//   start-up work is over, a later one (the refresh cost);
// - steady searches once the start is over, as the search page sends them
//   (`search_all`, limit 31): a word in nearly every note (`commit`), one in
//   a note of three (`function`) and a rare one, each against `rg -l` of
//   the word;
// - the palette's keystrokes of a phrase that begins with common words
//   (`search_all` with its limit of 8, one call per letter as typed at a
//   reader's pace; the first three, the median and the slowest) and the
//   first three of its "@" mode (`fuzzy_search_files`), each the first of
//   the session;
// - the quick search's keystroke right after a note saved by the
//   application while the dashboard is shown: `update_note`, then, once the
//   page has heard `files-changed` and the dashboard's own reaction to it
//   would run, `fuzzy_search_files`.
//
// Every time is taken in the page (from the request to its answer). With
// BEFORE=<program> an earlier build runs in the same turns, so that a
// change is measured side by side with what it replaced. With --busy K, K
// busy processes (`yes > /dev/null`, on the cores this runs on) run from
// each start until its first search answered, and beside the `rg -l` that
// it is compared with.
//
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
//     env PENLORE_BIN=build/desktop/penlore-desktop [BEFORE=/path/to/penlore-desktop] \
//     node bench/app_at_scale.mjs [--sizes 20000,100000,200000] [--runs 5] [--data DIR]
//                                 [--others] [--busy K]
//
// The data directories are made once under DIR (default
// /var/tmp/penlore-app-bench/home-N) by `search_commands_bench --make`
// (build/bench, or BENCH_DIR) and kept for later runs. --others runs the
// figures that need no application window in the same run, pinned as the
// caller pinned this one: `index_bench --n 100000 --first-only` (the first
// index against a bare FTS5 load), `sync_bench --notes 20000` (a sync with
// nothing to do against `git pull && git push`) and
// `large_documents.mjs 5 table-5000` (the 5,000-row table's longest busy
// stretch), each for the build before too when BENCH_BEFORE (a bench
// folder of that build) is set.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { until } from "../tests/e2e/support.mjs";
import { dataHome, firstManualNote, inPage, startProgram } from "./app_support.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const SIZES = option("--sizes", "20000,100000,200000").split(",").map(Number);
const RUNS = Number(option("--runs", "5"));
const DATA = resolve(option("--data", "/var/tmp/penlore-app-bench"));
const OTHERS = process.argv.includes("--others");
const BUSY = Number(option("--busy", "0"));
const AFTER = resolve(process.env.PENLORE_BIN ?? "build/desktop/penlore-desktop");
const BEFORE = process.env.BEFORE ? resolve(process.env.BEFORE) : null;
const BENCH_DIR = resolve(process.env.BENCH_DIR ?? join(dirname(AFTER), "..", "bench"));
const BENCH_BEFORE = process.env.BENCH_BEFORE ? resolve(process.env.BENCH_BEFORE) : null;

// The words of search_commands_bench's notes: the rare one is in one note
// of 2,000, `commit` in nearly every note (each draws 150 to 1,200 words
// from 32), `function` in one of three; the palette types a phrase of the
// two common ones and the start of the rare one.
const RARE = "zephyrine";
const STEADY_WORDS = ["commit", "function", RARE];
const PALETTE_PHRASE = "function commit zeph";
const FILE_WORD = "not";
const QUICK_QUERY = "note-0199";
const SEARCHED = ["conversations", "notes", "clips", "plans", "claude-config", "cursor-config", "imports"];
const FIRST_SEARCH_ID = 990001;

const median = (xs) => {
  const s = xs.filter((x) => typeof x === "number").sort((a, b) => a - b);
  if (!s.length) return null;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => (x === null || x === undefined ? "-" : `${x.toFixed(1)} ms`);

// --- the reference

function rgMs(root, word) {
  const folders = SEARCHED.map((f) => join(root, f)).filter((f) => existsSync(f));
  const start = process.hrtime.bigint();
  spawnSync("rg", ["-l", word, ...folders], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// K busy processes on the cores this program may run on; stop() ends them.
function busyProcesses(k) {
  const children = Array.from({ length: k }, () =>
    spawn("sh", ["-c", "exec yes > /dev/null"], { stdio: "ignore" }));
  return () => {
    for (const child of children) child.kill("SIGKILL");
  };
}

// --- the application

// Run in the main page from its first script on: times every command the
// page sends, keeps the events it hears, and sends the first search the
// moment the page has had its first answer.
const pageScript = (word) => `(() => {
  const bench = window.__bench = { log: [], events: [], first: null, firstStats: null };
  const open = new Map();
  addEventListener("penlore:request", (e) => {
    const m = JSON.parse(e.detail);
    open.set(m.id, { cmd: m.cmd, start: performance.now() });
  });
  addEventListener("penlore:response", (e) => {
    const m = JSON.parse(e.detail);
    const r = open.get(m.id);
    if (!r) return;
    open.delete(m.id);
    r.ms = performance.now() - r.start;
    r.ok = m.ok;
    bench.log.push(r);
    if (m.id === ${FIRST_SEARCH_ID}) bench.first = { ms: r.ms, ok: m.ok, hits: m.ok ? m.value.length : String(m.error) };
    if (r.cmd === "get_stats" && !bench.firstStats) bench.firstStats = { ms: r.ms, ok: m.ok };
  });
  addEventListener("penlore:event", (e) => {
    const m = JSON.parse(e.detail);
    bench.events.push({ event: m.event, folder: m.payload && m.payload.folder, at: performance.now() });
  });
  let nextId = 990100;
  bench.call = (cmd, args) => new Promise((resolve) => {
    const id = nextId++;
    const start = performance.now();
    const onResponse = (e) => {
      const m = JSON.parse(e.detail);
      if (m.id !== id) return;
      removeEventListener("penlore:response", onResponse);
      resolve({ ms: performance.now() - start, ok: m.ok, size: m.ok ? (Array.isArray(m.value) ? m.value.length : 1) : String(m.error) });
    };
    addEventListener("penlore:response", onResponse);
    dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify({ id, cmd, args }) }));
  });
  bench.sleep = (t) => new Promise((r) => setTimeout(r, t));
  const root = document.getElementById("root");
  const fire = () => dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify(
    { id: ${FIRST_SEARCH_ID}, cmd: "search_all", args: { query: ${JSON.stringify(word)}, typeFilter: null, limit: 30 } }) }));
  if (root.dataset.appReady === "true") return fire();
  new MutationObserver((_, observer) => {
    if (root.dataset.appReady !== "true") return;
    observer.disconnect();
    fire();
  }).observe(root, { attributes: true });
})();`;

// One start of `binary`: every figure of the application.
async function appRun(binary, home, note) {
  let stopBusy = busyProcesses(BUSY);
  let started;
  try {
    started = await startProgram(binary, home, pageScript(RARE));
  } catch (error) {
    stopBusy();
    throw error;
  }
  const { driver, stop } = started;
  const out = {};
  try {
    const first = await until("the first search's answer",
      () => driver.execute("return window.__bench ? window.__bench.first : null"), 300000, 20);
    stopBusy();
    stopBusy = () => {};
    out.firstSearch = first.ok ? first.ms : null;
    out.firstSearchHits = first.hits;
    const stats = await until("the dashboard's first get_stats",
      () => driver.execute("return window.__bench.firstStats"), 300000, 50);
    out.statsAtStart = stats.ok ? stats.ms : null;
    // The start-up work ends: nothing asked for two seconds.
    await inPage(driver, `
      const b = window.__bench;
      for (let quiet = 0; quiet < 2000; ) {
        const n = b.log.length;
        await b.sleep(250);
        quiet = b.log.length === n ? quiet + 250 : 0;
      }`);
    // The dashboard's counters, read again now that the start is over.
    const later = await inPage(driver, `
      const b = window.__bench;
      const times = [];
      for (let i = 0; i < 5; i++) { times.push((await b.call("get_stats", {})).ms); await b.sleep(300); }
      return times;`);
    out.statsLater = median(later);
    // Steady searches as the search page sends them, each word in turns.
    const steady = await inPage(driver, `
      const [words] = args;
      const b = window.__bench;
      const times = Object.fromEntries(words.map((w) => [w, []]));
      for (let i = 0; i < 5; i++) {
        for (const word of words) {
          const r = await b.call("search_all", { query: word, typeFilter: null, limit: 31 });
          if (!r.ok) return { error: word + ": " + r.size };
          times[word].push(r.ms);
          await b.sleep(150);
        }
      }
      return times;`, [STEADY_WORDS]);
    if (steady.error) throw new Error(`search_all: ${steady.error}`);
    out.steady = Object.fromEntries(Object.entries(steady).map(([w, t]) => [w, median(t)]));
    // The palette, as typed: each letter's call once the one before answered.
    const typed = await inPage(driver, `
      const [word, fileWord] = args;
      const b = window.__bench;
      const search = [];
      for (let i = 1; i <= word.length; i++) {
        search.push((await b.call("search_all", { query: word.slice(0, i), typeFilter: null, limit: 8 })).ms);
        await b.sleep(150);
      }
      const files = [];
      for (let i = 1; i <= fileWord.length; i++) {
        files.push((await b.call("fuzzy_search_files", { query: fileWord.slice(0, i), limit: 10 })).ms);
        await b.sleep(150);
      }
      return { search, files };`, [PALETTE_PHRASE, FILE_WORD]);
    out.palette = typed.search;
    out.paletteMedian = median(typed.search);
    out.paletteMost = Math.max(...typed.search);
    out.paletteFiles = typed.files;
    // A save while the dashboard is shown, then the quick search's keystroke
    // once the page has heard of the change and its reaction to it is due.
    const original = readFileSync(join(home, ".penlore", note), "utf8");
    const saves = await inPage(driver, `
      const [note, text, query] = args;
      const b = window.__bench;
      const times = [];
      for (let i = 0; i < 5; i++) {
        const since = performance.now();
        const saved = await b.call("update_note", { filePath: note, content: text + "\\nedit " + i + "\\n" });
        if (!saved.ok) return { error: saved.size };
        for (let waited = 0; waited < 10000 && !b.events.some((e) => e.event === "files-changed" && e.at > since); waited += 10) await b.sleep(10);
        await b.sleep(130);
        times.push((await b.call("fuzzy_search_files", { query, limit: 10 })).ms);
        await b.sleep(3000);
      }
      await b.call("update_note", { filePath: note, content: text });
      return times;`, [note, original, QUICK_QUERY]);
    if (saves.error) throw new Error(`update_note: ${saves.error}`);
    out.afterSave = median(saves);
    out.afterSaveAll = saves;
    // The web process: how many pages were painted meanwhile is not asked.
  } finally {
    await stop().catch(() => {});
  }
  return out;
}

// --- the runs

const programs = [["after", AFTER], ...(BEFORE ? [["before", BEFORE]] : [])];
const results = {};
for (const n of SIZES) {
  const home = dataHome(DATA, n, BENCH_DIR);
  const root = join(home, ".penlore");
  const note = firstManualNote(root);
  results[n] = { rg: [], rgWords: Object.fromEntries(STEADY_WORDS.map((w) => [w, []])) };
  for (const [name] of programs) results[n][name] = [];
  // A first start of each program, not counted: the page cache holds the
  // notes, the index and the programs as it does for every later start.
  for (const [, binary] of programs) await appRun(binary, home, note).catch((e) => console.log(`warm-up: ${e}`));
  rgMs(root, RARE);
  for (let run = 0; run < RUNS; run++) {
    // The programs and the reference take turns going first.
    const turn = [["rg", null], ...programs];
    for (let k = 0; k < run % turn.length; k++) turn.push(turn.shift());
    for (const [name, binary] of turn) {
      if (name === "rg") {
        // The first search's yardstick, beside as many busy processes as it had.
        const stopBusy = busyProcesses(BUSY);
        const t = rgMs(root, RARE);
        stopBusy();
        results[n].rg.push(t);
        const words = STEADY_WORDS.map((w) => [w, rgMs(root, w)]);
        for (const [w, wt] of words) results[n].rgWords[w].push(wt);
        console.log(`${n} run ${run} rg -l: ${ms(t)}${BUSY ? ` (${BUSY} busy)` : ""}; ${words.map(([w, wt]) => `${w} ${ms(wt)}`).join(", ")}`);
        continue;
      }
      const figures = await appRun(binary, home, note);
      results[n][name].push(figures);
      const loadNow = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
      console.log(`${n} run ${run} ${name} (load ${loadNow}): ${JSON.stringify(figures)}`);
    }
  }
}

// --- the other figures, in the same run

function runOther(label, command, args, env = {}) {
  console.log(`\n${label}: ${command} ${args.join(" ")}`);
  const run = spawnSync(command, args, { encoding: "utf8", env: { ...process.env, ...env }, maxBuffer: 1 << 26 });
  process.stdout.write(run.stdout ?? "");
  process.stderr.write(run.stderr ?? "");
  return run.stdout ?? "";
}

const others = [];
if (OTHERS) {
  const benches = [["after", BENCH_DIR, AFTER], ...(BENCH_BEFORE ? [["before", BENCH_BEFORE, BEFORE]] : [])];
  for (const [name, dir, binary] of benches) {
    const index = runOther(`first index (${name})`, join(dir, "index_bench"), ["--n", "100000", "--first-only", "--runs", "3"]);
    const ratio = /first full index \(rebuild_index\)[^\n]*ratio wall ([\d.]+), CPU ([\d.]+)/.exec(index);
    others.push([`first full index, 100,000 notes (${name})`, ratio ? `${ratio[1]}x wall, ${ratio[2]}x CPU of the bare FTS5 load` : "see above"]);
    const sync = runOther(`sync with nothing to do (${name})`, join(dir, "sync_bench"), ["--notes", "20000", "--runs", "9"]);
    const syncRatio = /sync_to_git, one shared connection\s+median\s+[\d.]+ ms\s+\(([\d.]+)x\)/.exec(sync);
    others.push([`sync with nothing to do, 20,000 notes (${name})`, syncRatio ? `${syncRatio[1]}x git pull && git push` : "see above"]);
    if (binary) {
      const table = runOther(`5,000-row table (${name})`, process.execPath, [join(here, "large_documents.mjs"), "5", "table-5000"],
        { PENLORE_BIN: binary });
      const stretch = /table-5000: .*longest busy stretch median (\d+) ms \(min (\d+), max (\d+)\)/.exec(table);
      others.push([`5,000-row table, longest busy stretch of 5 runs (${name})`, stretch ? `median ${stretch[1]} ms, max ${stretch[3]} ms` : "see above"]);
    }
  }
}

// --- the figures side by side

const load = readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
console.log(`\nall figures: ${JSON.stringify(results)}`);
console.log(`\nmedians of ${RUNS} runs; load average at the end ${load}`);
const cell = (n, name, key) => median(results[n][name].map((f) => f[key]));
const cellAt = (n, name, key, i) => median(results[n][name].map((f) => f[key]?.[i]));
const busy = BUSY ? `, ${BUSY} busy processes beside` : "";
const steadyCell = (n, p, w) => median(results[n][p].map((f) => f.steady?.[w]));
const rows = [
  [`first search after start (ms${busy})`, (n, p) => cell(n, p, "firstSearch")],
  ["  against rg -l", (n, p) => cell(n, p, "firstSearch") / median(results[n].rg), "x"],
  ...STEADY_WORDS.flatMap((w) => [
    [`steady search '${w}' (ms)`, (n, p) => steadyCell(n, p, w)],
    [`  against rg -l ${w}`, (n, p) => steadyCell(n, p, w) / median(results[n].rgWords[w]), "x3"],
  ]),
  ["get_stats at start (ms)", (n, p) => cell(n, p, "statsAtStart")],
  ["get_stats later (ms)", (n, p) => cell(n, p, "statsLater")],
  ...[0, 1, 2].map((i) => [`palette keystroke ${i + 1} (ms)`, (n, p) => cellAt(n, p, "palette", i)]),
  [`palette '${PALETTE_PHRASE}', median keystroke (ms)`, (n, p) => cell(n, p, "paletteMedian")],
  [`palette '${PALETTE_PHRASE}', slowest keystroke (ms)`, (n, p) => cell(n, p, "paletteMost")],
  ...[0, 1, 2].map((i) => [`palette @ keystroke ${i + 1} (ms)`, (n, p) => cellAt(n, p, "paletteFiles", i)]),
  ["quick search after a save, dashboard shown (ms)", (n, p) => cell(n, p, "afterSave")],
];
const header = ["figure", ...SIZES.flatMap((n) => programs.map(([p]) => `${n} ${p}`))];
console.log(`| ${header.join(" | ")} |`);
console.log(`|${header.map(() => "---").join("|")}|`);
console.log(`| rg -l ${RARE} (ms${busy}) | ${SIZES.flatMap((n) => programs.map(() => median(results[n].rg).toFixed(1))).join(" | ")} |`);
for (const w of STEADY_WORDS) {
  console.log(`| rg -l ${w} (ms) | ${SIZES.flatMap((n) => programs.map(() => median(results[n].rgWords[w]).toFixed(1))).join(" | ")} |`);
}
for (const [label, value, unit] of rows) {
  const cells = SIZES.flatMap((n) => programs.map(([p]) => {
    const v = value(n, p);
    if (v === null || Number.isNaN(v)) return "-";
    return unit === "x" ? `${v.toFixed(2)}x` : unit === "x3" ? `${v.toFixed(3)}x` : v.toFixed(1);
  }));
  console.log(`| ${label} | ${cells.join(" | ")} |`);
}
for (const [label, value] of others) console.log(`| ${label} | ${value} |`);
