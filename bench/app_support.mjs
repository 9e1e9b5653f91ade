// What the benchmarks of the real application share (app_at_scale.mjs,
// app_soak.mjs): the data directories of generated notes as a repository of
// one packed commit, the start of the program under WebKitWebDriver on a
// kept HOME, scripts run in its page, and the web process's memory.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WebDriver, childPidNamed, envWithHome, until } from "../tests/e2e/support.mjs";

function git(root, ...args) {
  execFileSync("git", ["-C", root, "-c", "user.name=Penlore", "-c", "user.email=penlore@localhost", "-c", "gc.auto=0", ...args],
    { stdio: "ignore", maxBuffer: 1 << 30 });
}

/**
 * A HOME under `data` holding ~/.penlore with `n` notes and their index, a
 * repository of one commit whose objects are packed; made once by
 * `search_commands_bench --make` (in `benchDir`) and kept.
 */
export function dataHome(data, n, benchDir) {
  const home = join(data, `home-${n}`);
  const root = join(home, ".penlore");
  if (existsSync(join(home, "ready"))) return home;
  rmSync(home, { recursive: true, force: true });
  console.log(`making ${n} notes in ${root} ...`);
  execFileSync(join(benchDir, "search_commands_bench"), ["--n", String(n), "--make", home], { stdio: "inherit" });
  writeFileSync(join(root, ".gitignore"), ".metadata/\n");
  git(root, "init", "-q", "-b", "main");
  git(root, "add", "-A");
  git(root, "commit", "-q", "-m", "init: penlore");
  git(root, "gc", "-q");
  writeFileSync(join(home, "ready"), "");
  return home;
}

/** A note of notes/manual that a benchmark rewrites (and puts back). */
export function firstManualNote(root) {
  const name = readdirSync(join(root, "notes", "manual")).filter((f) => f.endsWith(".md")).sort()[0];
  return `notes/manual/${name}`;
}

/** Runs `body` (an async function's body, with `args`) in the page and returns its value. */
export function inPage(driver, body, args = []) {
  return driver.executeAsync(`const done = arguments[arguments.length - 1];
    (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1)).then(done, (e) => done({ error: String(e) }));`, args);
}

/**
 * Starts `binary` on `home` (with `pageScript`, when given, run in its main
 * page from the start); returns the driver, the program's pid and a stop().
 */
export async function startProgram(binary, home, pageScript = null) {
  // What the web view keeps between starts (caches, storage) goes: every
  // start is a first one of the day, the data directory aside.
  for (const kept of [".cache", ".local", ".config"]) rmSync(join(home, kept), { recursive: true, force: true });
  const extra = { PENLORE_TEST_AUTOMATION: "1" };
  if (pageScript) {
    const script = join(home, "bench-page.js");
    writeFileSync(script, pageScript);
    extra.PENLORE_TEST_PAGE_SCRIPT = script;
  }
  const env = envWithHome(home, extra);
  const dunst = spawn("dunst", [], { env, stdio: "ignore" });
  const driver = await WebDriver.start(env);
  let pid = null;
  const stop = async () => {
    await driver.stop();
    if (pid) {
      try {
        process.kill(pid);
      } catch {}
      await until("the program's end", () => !existsSync(`/proc/${pid}`), 60000);
    }
    dunst.kill();
  };
  try {
    await driver.newSession(binary);
    pid = childPidNamed(driver.process.pid, "penlore-desktop");
    // The steps run in the page take longer than WebDriver's 30 s at 200,000 notes.
    await driver.request("POST", `/session/${driver.session}/timeouts`, { script: 900000 });
  } catch (error) {
    await stop();
    throw error;
  }
  return { driver, pid, stop };
}

/**
 * Private memory (KiB) of the web processes the program `pid` started:
 * `private` (Private_Clean + Private_Dirty of smaps_rollup) and `dirty`
 * (Private_Dirty alone). The clean part is mostly the code of WebKit's
 * libraries, counted private while no other process maps those pages, so
 * it comes and goes by about 57 MiB with nothing of the page's own changing.
 */
export function webProcessPrivateKb(pid) {
  const total = { private: 0, dirty: 0 };
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) !== pid || !stat.includes("(WebKitWebProces")) continue;
      const rollup = readFileSync(`/proc/${entry}/smaps_rollup`, "utf8");
      for (const m of rollup.matchAll(/^Private_(Clean|Dirty):\s+(\d+)/gm)) {
        total.private += Number(m[2]);
        if (m[1] === "Dirty") total.dirty += Number(m[2]);
      }
    } catch {}
  }
  return total;
}
