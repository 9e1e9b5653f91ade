// Benchmark (not run by the test suites): what the application costs while
// it waits, in the window and in the tray, and what the sidebar's sync
// indicator costs while a sync waits on its remote. The real application
// starts on a fresh HOME whose data directory has a remote, a local bare
// repository whose pre-receive hook holds every push until the benchmark
// lets it go: the sync button then shows the sync under way (counting
// "Waiting for the remote, N s" once the push has waited a while) for as
// long as the benchmark wants, with nothing else at work (the program waits
// on git, git on the hook). The processor time of the web process, of the
// program and of the X server is read from /proc over SECONDS each: with
// the indicator shown, then with nothing shown on the dashboard, then with
// the window closed to the tray, RUNS times, and printed as percent of one
// core.
//
//   taskset -c 6,7 sh tests/e2e/with_display.sh env PENLORE_BIN=build/desktop/penlore-desktop X_HELPER=build/tests/x_helper \
//     node bench/app_indicator.mjs [--seconds 20] [--runs 3] [--reduced-motion] [--before BIN] [--settle S]
//
// --settle S waits S seconds before each idle sample (the dashboard once the
// sync's end has been shown, the tray once the window is closed), so that
// what the sync's end and the closing set going is not counted as idle.
// --before BIN measures another build of the program in the same run, the
// two started in turns (the first of a run alternating), so that both see
// the same load. --reduced-motion starts the program with GTK's animations
// off, which the web view reports to the page as prefers-reduced-motion (the
// run prints what the page saw). The X server is the one with_display.sh
// started beside this script.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeWindow, PENLORE, startApp, until } from "../tests/e2e/support.mjs";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
};
const SECONDS = Number(option("--seconds", "20"));
const RUNS = Number(option("--runs", "3"));
const REDUCED = process.argv.includes("--reduced-motion");
const BEFORE = option("--before", null);
const SETTLE = Number(option("--settle", "0"));
const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE * 1000));
const TICKS_PER_SECOND = 100;

function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}
const cpuTicks = (pid) => {
  const fields = statFields(pid);
  return Number(fields[11]) + Number(fields[12]);
};
function childNamed(parent, name) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (Number(statFields(entry)[1]) === parent && readFileSync(`/proc/${entry}/comm`, "utf8").trim() === name) return Number(entry);
    } catch {}
  }
  return null;
}
// with_display.sh runs Xvfb beside the session bus that runs this script.
const xServer = childNamed(Number(statFields(process.ppid)[1]), "Xvfb");

// GTK's own switch for animations (read from a settings file of the system's
// configuration folders at start), which WebKitGTK hands the page as
// prefers-reduced-motion: reduce.
const gtkConfig = mkdtempSync(join(tmpdir(), "penlore-bench-gtk-"));
mkdirSync(join(gtkConfig, "gtk-3.0"));
writeFileSync(join(gtkConfig, "gtk-3.0/settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
const sample = async (pids) => {
  const start = Object.fromEntries(Object.entries(pids).map(([name, pid]) => [name, pid ? cpuTicks(pid) : 0]));
  const began = process.hrtime.bigint();
  await new Promise((resolve) => setTimeout(resolve, SECONDS * 1000));
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  return Object.fromEntries(Object.entries(pids).map(([name, pid]) =>
    [name, pid ? (100 * (cpuTicks(pid) - start[name])) / TICKS_PER_SECOND / seconds : NaN]));
};
const show = (what, shares) => console.log(`${what}: web process ${shares.web.toFixed(1)}%, program ${shares.program.toFixed(1)}%, X server ${shares.x.toFixed(1)}% of a core`);
const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// One start of `binary`: the three samples, each under its name in `into`.
async function measure(build, binary, run, into) {
  const app = await startApp({ repository: true, binary, env: REDUCED ? { XDG_CONFIG_DIRS: gtkConfig } : {} });
  const web = childNamed(app.pid, "WebKitWebProces");
  const pids = { web, program: app.pid, x: xServer };
  const root = join(app.home, ".penlore");
  const remote = join(app.home, "remote.git");
  const hold = join(app.home, "hold-pushes");
  const record = (what, shares) => {
    (into[what] ??= []).push(shares);
    show(`${build}, run ${run + 1}, ${what}`, shares);
  };
  try {
    execFileSync("git", ["init", "-q", "--bare", remote]);
    execFileSync("git", ["-C", root, "push", "-q", remote, "main"]);
    writeFileSync(join(remote, "hooks/pre-receive"), `#!/bin/sh\nwhile [ -e "${hold}" ]; do sleep 0.1; done\n`);
    chmodSync(join(remote, "hooks/pre-receive"), 0o755);
    writeFileSync(join(root, ".metadata/config.toml"), 'lang = "en"\n\n[git]\nremote = ""\nbranch = "main"\n');
    const set = await app.driver.call("set_remote", { url: remote });
    if (!set.ok) throw new Error(`set_remote: ${JSON.stringify(set.error)}`);
    const js = (script) => app.driver.execute(script);
    const status = () => js("return document.querySelector('.plx-sidebar-sync')?.dataset.status ?? null");
    const label = () => js("return document.querySelector('.plx-sidebar-sync')?.textContent ?? ''");
    const motion = await js("return matchMedia('(prefers-reduced-motion: reduce)').matches ? 'reduced' : 'full'");
    if (run === 0) console.log(`${build}: motion ${motion}; ${SECONDS} s each`);
    await until("the sync button", async () => (await status()) !== null);

    // Something to commit and push, held at the remote.
    mkdirSync(join(root, "notes/manual"), { recursive: true });
    writeFileSync(join(root, "notes/manual", `Bench ${run}.md`), `# Bench ${run}\n`);
    writeFileSync(hold, "");
    await js("document.querySelector('.plx-sidebar-sync').click()");
    await until("the sync under way", async () => (await status()) === "syncing");
    // A build that counts the wait shows it within seconds; one that does
    // not is sampled after the same wait.
    const began = Date.now();
    await until("the wait counted", async () => /Waiting for the remote, \d/.test(await label()) || Date.now() - began > 8000, 60000, 200);
    record("syncing", await sample(pids));
    console.log(`  the button said: ${await label()}`);
    if ((await status()) !== "syncing") throw new Error(`the sync ended before the sample did: ${await label()}`);
    rmSync(hold);
    await until("the sync's end", async () => (await status()) !== "syncing", 120000);
    // The button's "Synced" fades back to idle.
    await until("the idle button", async () => (await status()) === "idle", 120000);
    await settle();
    record("dashboard", await sample(pids));
    await closeWindow("Penlore", app.pid);
    await settle();
    record("tray", await sample(pids));
  } finally {
    if (existsSync(hold)) rmSync(hold);
    await app.stop();
  }
}

const builds = BEFORE ? [["after", PENLORE], ["before", BEFORE]] : [["this build", PENLORE]];
const figures = Object.fromEntries(builds.map(([build]) => [build, {}]));
try {
  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 === 0 ? builds : [...builds].reverse();
    for (const [build, binary] of order) {
      console.log(`${build}, run ${run + 1} at ${new Date().toISOString().slice(11, 19)}, load ${loadAverage()}`);
      await measure(build, binary, run, figures[build]);
    }
  }
} finally {
  rmSync(gtkConfig, { recursive: true, force: true });
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
for (const [build] of builds) {
  for (const [what, samples] of Object.entries(figures[build])) {
    show(`${build}, median ${what}`, Object.fromEntries(["web", "program", "x"].map((k) => [k, median(samples.map((s) => s[k]))])));
  }
}
