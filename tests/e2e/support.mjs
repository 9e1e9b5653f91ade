// What the end-to-end tests share: the program, the X helper and the web
// build from the environment (run_e2e.sh and CTest set them), a WebDriver
// client for the real web view, a fresh HOME per run, the tray over D-Bus,
// and screenshots of the real window into the artifacts folder.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const PENLORE = process.env.PENLORE_BIN;
export const X_HELPER = process.env.X_HELPER;
export const WEB_DIST = process.env.WEB_DIST;
export const ARTIFACTS = process.env.E2E_ARTIFACTS ?? tmpdir();

// Polls `probe` until it returns a truthy value; fails after `timeoutMs`
// (generous: a page reload on a busy machine can take twenty seconds).
// A script for `driver.execute`: clicks the first element of `selector`
// whose text holds `text`; false while there is none.
export const CLICK_CONTAINING = `
  const [selector, text] = arguments;
  const element = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
  if (!element) return false;
  element.click();
  return true;
`;

// What WebKitWebDriver answers to a script that met a page going away (a
// reload under way): the next try reaches the new page.
const PAGE_GOING_AWAY = /no such frame|before the unload event/;

export async function until(what, probe, timeoutMs = 60000, stepMs = 50) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    let value;
    try {
      value = await probe();
    } catch (error) {
      if (!PAGE_GOING_AWAY.test(String(error?.message)) || Date.now() > end) throw error;
    }
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

/**
 * Runs `before` in the page, then reloads it once the script has answered
 * (a reload inside the script could unload the page before its answer), and
 * waits until a new page has replaced the old one.
 */
export async function reloadPage(driver, before = "") {
  await driver.execute(`${before}; window.__penloreOldPage = true; setTimeout(() => location.reload(), 0);`);
  await until("the old page gone", () => driver.execute("return window.__penloreOldPage !== true"));
}

export function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * Writes `text` to `path` as another program saving a file mostly does: a
 * new file beside it, renamed over it. Written in place, the file is empty
 * or half-written for a moment, and an open edit that reads it then is
 * rightly asked about each text it saw: twice for one change.
 */
export function replaceFile(path, text) {
  const beside = `${path}.${process.pid}.tmp`;
  writeFileSync(beside, text);
  renameSync(beside, path);
}

export function freshHome() {
  return mkdtempSync(join(tmpdir(), "penlore-e2e-home-"));
}

// The environment of a run with its own home, the folders programs keep
// things in for later standing where they stand by default in that home.
// Named, not left out: a program may then take the account's home from the
// system instead of HOME (Mesa's shader cache does).
export function envWithHome(home, extra = {}) {
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_STATE_HOME: join(home, ".local/state"),
    ...extra,
  };
}

// Runs a command of the real page through the shell's bridge protocol, in
// the page, and returns {ok, value | error}.
const CALL_SCRIPT = `
  const [cmd, args, done] = arguments;
  const id = 1000000 + Math.floor(Math.random() * 1000000000);
  const onResponse = (e) => {
    const m = JSON.parse(e.detail);
    if (m.id !== id) return;
    window.removeEventListener("penlore:response", onResponse);
    delete m.id;
    done(m);
  };
  window.addEventListener("penlore:response", onResponse);
  window.dispatchEvent(new CustomEvent("penlore:request", { detail: JSON.stringify({ id, cmd, args }) }));
`;

// How long WebKitWebDriver may take to answer one request: a new session
// starts the program, and a script runs for at most its timeout (30 s).
const WEBDRIVER_ANSWER_MS = 180000;

// A request WebKitWebDriver did not answer in time.
class WebDriverTimeout extends Error {}

export class WebDriver {
  // With `target` ("host:port"), the driver attaches to a program already
  // running with that inspector address instead of starting one per session.
  static async start(env, target = null) {
    const port = await freePort();
    const driver = new WebDriver();
    driver.base = `http://127.0.0.1:${port}`;
    const args = [`--port=${port}`, ...(target ? [`--target=${target}`] : [])];
    driver.process = spawn("WebKitWebDriver", args, { env, stdio: ["ignore", "inherit", "inherit"] });
    await until("WebKitWebDriver", async () => {
      try {
        // A try that hangs is given up for the next one.
        return (await fetch(`${driver.base}/status`, { signal: AbortSignal.timeout(10000) })).ok;
      } catch {
        return false;
      }
    });
    return driver;
  }

  async request(method, path, body) {
    let response;
    let json;
    try {
      const signal = AbortSignal.timeout(WEBDRIVER_ANSWER_MS);
      response = await fetch(`${this.base}${path}`, {
        method,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal,
      });
      json = await response.json();
    } catch (error) {
      if (error?.name !== "TimeoutError") throw error;
      // WebKitWebDriver with the program it started, or the program it attached to.
      const report = [this.process.pid, this.attachedTo].filter(Boolean).map((pid) => processReport(pid));
      throw new WebDriverTimeout(`WebKitWebDriver has not answered ${method} ${path} in ${WEBDRIVER_ANSWER_MS / 1000} s\n` +
        report.join("\n"));
    }
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  async newSession(binary) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
    });
    this.session = value.sessionId;
  }

  execute(script, args = []) {
    return this.request("POST", `/session/${this.session}/execute/sync`, { script, args });
  }

  executeAsync(script, args = []) {
    return this.request("POST", `/session/${this.session}/execute/async`, { script, args });
  }

  call(cmd, args = {}) {
    return this.executeAsync(CALL_SCRIPT, [cmd, args]);
  }

  // Ends the session, then the driver with every process under it: a
  // program it started whose session never began (or could not be ended)
  // would outlive it and, holding the test's output, keep the run going.
  async stop() {
    if (this.session) await this.request("DELETE", `/session/${this.session}`).catch(() => {});
    await endTree(this.process.pid);
  }
}

// Ends a process and its descendants, the descendants first, while the
// process that reaps them still runs (an orphan waits as a zombie for a
// reaper that may be slow): SIGTERM, then SIGKILL for what still lives
// after half a minute.
async function endTree(rootPid) {
  const descendants = processTree(rootPid).slice(1);
  await endProcesses(descendants, "what WebKitWebDriver started");
  await endProcesses([rootPid], "WebKitWebDriver");
}

async function endProcesses(pids, what) {
  const signal = (name) => {
    for (const pid of pids) {
      try {
        process.kill(pid, name);
      } catch {}
    }
  };
  signal("SIGTERM");
  try {
    await until(`the end of ${what}`, () => pids.every(hasEnded), 30000, 100);
  } catch {
    signal("SIGKILL");
  }
}

// Whether a process has ended: gone, or a zombie not yet reaped.
export function hasEnded(pid) {
  const stat = procStat(`/proc/${pid}/stat`);
  return stat === null || stat.state === "Z";
}

// The name, state letter and parent of a process or thread from its stat
// file (`/proc/<pid>/stat`, `/proc/<pid>/task/<tid>/stat`); null once it is gone.
function procStat(path) {
  try {
    const stat = readFileSync(path, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), state: fields[0], ppid: Number(fields[1]) };
  } catch {
    return null;
  }
}

// A process and all its descendants, the process first.
function processTree(rootPid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = procStat(`/proc/${entry}/stat`);
    if (stat) parents.set(Number(entry), stat.ppid);
  }
  const tree = [rootPid];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  }
  return tree;
}

// Resident memory (kB) of a process and all its descendants.
export function processTreeMemory(rootPid) {
  const tree = processTree(rootPid);
  let rssKb = 0;
  let pssKb = 0;
  const names = [];
  for (const pid of tree) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      rssKb += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
      pssKb += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
      names.push(/Name:\s+(\S+)/.exec(status)?.[1]);
    } catch {}
  }
  return { rssKb, pssKb, names };
}

export function childPidNamed(parentPid, name) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = procStat(`/proc/${entry}/stat`);
    if (stat?.ppid === parentPid && stat.name === name) return Number(entry);
  }
  return null;
}

/**
 * Where a program that should have ended stands, for a failure message:
 * gone, a zombie, or alive with the state and kernel wait channel of every
 * thread of it and of its child processes (the web process, a git), and the
 * last lines of its log in `home`.
 */
export function processReport(pid, home = null) {
  const lines = [];
  const own = procStat(`/proc/${pid}/stat`);
  if (!own) lines.push(`process ${pid} is gone`);
  else if (own.state === "Z") lines.push(`process ${pid} has ended but was not reaped (zombie)`);
  else {
    lines.push(`process ${pid} is alive; the threads of it and of its children (name: state, kernel wait channel):`);
    for (const member of processTree(pid)) {
      let tasks = [];
      try {
        tasks = readdirSync(`/proc/${member}/task`);
      } catch {}
      // The main thread first, then alike threads (a pool's) counted as one line.
      const alike = new Map();
      for (const tid of tasks) {
        const task = procStat(`/proc/${member}/task/${tid}/stat`);
        if (!task) continue;
        let wchan = "?";
        try {
          wchan = readFileSync(`/proc/${member}/task/${tid}/wchan`, "utf8") || "-";
        } catch {}
        const line = `${task.name}: ${task.state} ${wchan}`;
        if (Number(tid) === member) lines.push(`  process ${member}, main thread ${line}`);
        else alike.set(line, (alike.get(line) ?? 0) + 1);
      }
      for (const [line, count] of alike) lines.push(`    ${line}${count > 1 ? ` (${count} threads)` : ""}`);
    }
  }
  if (home) {
    const log = appLogPath(home);
    const tail = existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean).slice(-15) : [];
    lines.push(tail.length ? `the last lines of its log:\n  ${tail.join("\n  ")}` : "its log is empty or missing");
  }
  return lines.join("\n");
}

// How long a program may take to end once asked: the page's answer on a
// busy machine, then at most fifteen seconds for running commits and syncs.
const EXIT_TIMEOUT_MS = 120000;

/**
 * Waits for the end of the program `pid` whose `exited` promise tells how it
 * ended, after `cause` (what asked it to end); resolves with what `exited` does.
 * A program that has not ended in time fails the test with where it stands
 * (`processReport`), rather than holding the run until its time limit.
 */
export async function programEnd({ pid, exited, home = null }, cause, timeoutMs = EXIT_TIMEOUT_MS) {
  let timer;
  const late = Symbol("late");
  const deadline = new Promise((resolve) => {
    timer = setTimeout(() => resolve(late), timeoutMs);
  });
  try {
    const end = await Promise.race([exited, deadline]);
    if (end !== late) return end;
  } finally {
    clearTimeout(timer);
  }
  throw new Error(`the program has not ended ${timeoutMs / 1000} s after ${cause}\n${processReport(pid, home)}`);
}

/**
 * Ends a program that a test leaves running (after a failure) and waits for
 * its end: SIGTERM, then SIGKILL where that has not ended it in a minute,
 * with where it stood on standard error, so that no test file waits on it
 * for ever. `process` is its child process, `exited` its exit promise.
 */
export async function stopProgram({ process: child, exited, home = null }) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill();
  try {
    await programEnd({ pid: child.pid, exited, home }, "SIGTERM at the test's end", 60000);
  } catch (error) {
    console.error(error.message);
    child.kill("SIGKILL");
    await exited;
  }
}

// The live processes that run with `home` as their home, found by their
// environment: a program's, and what outlived it (the web view's processes
// of a killed program, a child a test's program started).
export function processesOfHome(home) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!/^\d+$/.test(entry) || pid === process.pid) continue;
    let environ;
    try {
      environ = readFileSync(`/proc/${pid}/environ`, "latin1");
    } catch {
      continue;
    }
    if (environ.split("\0").includes(`HOME=${home}`) && !hasEnded(pid)) found.push(pid);
  }
  return found;
}

/**
 * Removes a test's home once nothing runs in it any more. A program killed
 * at a test's end leaves its web view's processes running for a moment,
 * writing in its home (the shader cache): a removal beside them fails with
 * "directory not empty" or leaves what they wrote after it. Every process
 * whose home it is is killed, and has ended, before the removal.
 */
export async function removeHome(home) {
  for (let live = processesOfHome(home); live.length > 0; live = processesOfHome(home)) {
    for (const pid of live) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    await until(`the end of what runs in ${home}`, () => live.every(hasEnded), 60000, 50);
  }
  rmSync(home, { recursive: true, force: true });
}

export function listFiles(dir) {
  const out = [];
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) out.push(...listFiles(path));
    else out.push(path);
  }
  return out;
}

// --- the X CLIPBOARD, held by one `xclip` at a time

let clipboardHolder = null;

/**
 * Puts `content` (a text, or the bytes of MIME `type`) on the display's
 * CLIPBOARD, held by an `xclip` that replaces the one before. The holder
 * counts the times it has handed its content over (`answered()`; xclip
 * -verbose announces its wait for each next transfer, and a question for the
 * targets is no transfer), so that a test can wait until the clipboard
 * watcher has read what it holds instead of waiting a while.
 */
export function putOnClipboard(home, content, type = null) {
  clipboardHolder?.kill();
  const args = ["-verbose", "-selection", "clipboard", "-i"];
  if (type) args.push("-t", type);
  const child = spawn("xclip", args, { env: envWithHome(home), stdio: ["pipe", "ignore", "pipe"] });
  let answered = 0;
  createInterface({ input: child.stderr }).on("line", (line) => {
    const waiting = /Waiting for selection request number (\d+)/.exec(line);
    if (waiting) answered = Number(waiting[1]) - 1;
  });
  // A holder that ends before it has read everything (replaced by the next
  // one) is no failure of the application: the waits of the tests tell.
  child.stdin.on("error", () => {});
  child.stdin.end(content);
  clipboardHolder = { kill: () => child.kill(), answered: () => answered };
  return clipboardHolder;
}

/**
 * The CLIPBOARD's text as another program reads it; null while no program
 * holds it (between one holder and the next).
 */
export function clipboardText(home) {
  try {
    return execFileSync("xclip", ["-selection", "clipboard", "-o"],
      { env: envWithHome(home), encoding: "utf8", timeout: 5000, stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return null;
  }
}

/**
 * Starts the application's clipboard watch with its "clipboard-saved"
 * events collected in the page; returns a function that reads the payloads
 * collected so far.
 */
export async function watchClipboard(app) {
  await app.driver.call("plugin:event|listen", { event: "clipboard-saved", target: { kind: "Any" } });
  await app.driver.execute(`
    window.__saved = [];
    window.addEventListener("penlore:event", (e) => {
      const m = JSON.parse(e.detail);
      if (m.event === "clipboard-saved") window.__saved.push(m.payload);
    });`);
  const started = await app.driver.call("start_clipboard_watch", {});
  if (!started?.ok || started.value !== "Clipboard watch started") {
    throw new Error(`the clipboard watch did not start: ${JSON.stringify(started)}`);
  }
  return () => app.driver.execute("return window.__saved");
}

/** The application's log in `home`. */
export function appLogPath(home) {
  return join(home, ".local/share/app.penlore.desktop/logs/penlore.log");
}

/** The lines of the application's log in `home` that hold `text`. */
export function appLogLines(home, text) {
  const log = appLogPath(home);
  return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter((line) => line.includes(text)) : [];
}

const PASSED_OVER_SECRET = "clipboard text passed over: it holds a secret";

/**
 * Copies `text` while the clipboard watch of `app` runs (`saved` from
 * `watchClipboard`) and waits for the watcher's verdict on it: "kept" (its
 * clip announced) or "secret" (the log line that says why it was passed
 * over). The next copy cannot take the clipboard before the watcher has read
 * this one, however slowly a busy machine lets it poll.
 */
export async function copyForVerdict(app, saved, text) {
  const kept = (await saved()).length;
  const passed = appLogLines(app.home, PASSED_OVER_SECRET).length;
  putOnClipboard(app.home, text);
  return until(`the watcher's verdict on ${JSON.stringify(text.slice(0, 40))}`, async () => {
    if ((await saved()).length > kept) return "kept";
    if (appLogLines(app.home, PASSED_OVER_SECRET).length > passed) return "secret";
    return null;
  });
}

/** Ends the current holder of the CLIPBOARD. */
export function releaseClipboard() {
  clipboardHolder?.kill();
  clipboardHolder = null;
}

/**
 * Waits until the running clipboard watcher has read the text of the current
 * holder and finished that poll, so that whatever the poll would store is
 * stored by then: the watcher reads the text once per poll, so a second
 * read comes from a later poll.
 */
export function watcherReadClipboard() {
  return until("the clipboard watcher's read of the clipboard", () => clipboardHolder.answered() >= 2);
}

// --- the tray, over D-Bus as a tray host would use it

// gdbus prints its answer in the locale's character set: under no locale
// (the C locale of a bare environment) every non-ASCII label would come out as
// "?". Its own output is read as UTF-8 whatever the caller's locale is.
function gdbus(...args) {
  return execFileSync("gdbus", ["call", "--session", ...args],
    { env: { ...process.env, LC_ALL: "C.UTF-8" }, stdio: ["ignore", "pipe", "pipe"] }).toString("utf8");
}

export function busNameOf(pid) {
  const names = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
    "--method", "org.freedesktop.DBus.ListNames").match(/:1\.\d+/g) ?? [];
  for (const name of names) {
    try {
      const owner = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
        "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name);
      if (Number(/uint32 (\d+)/.exec(owner)?.[1]) === pid) {
        gdbus("--dest", name, "--object-path", "/org/ayatana/NotificationItem/penlore/Menu",
          "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]");
        return name;
      }
    } catch {}
  }
  return null;
}

export function trayMenu(busName) {
  const layout = gdbus("--dest", busName, "--object-path", "/org/ayatana/NotificationItem/penlore/Menu",
    "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]");
  return [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)].map((m) => ({ id: m[1], label: m[2] }));
}

// Clicks an item as a tray host does and says how the bus call went, for a
// failure message. A failed call fails nothing here: an item that ends the
// process (Quit) can end it before the call is answered.
export function clickTrayItem(busName, label) {
  const item = trayMenu(busName).find((i) => i.label === label);
  assert.ok(item, `tray item ${label}`);
  try {
    gdbus("--dest", busName, "--object-path", "/org/ayatana/NotificationItem/penlore/Menu",
      "--method", "com.canonical.dbusmenu.Event", "--", item.id, "clicked", "<0>", "0");
    return `the tray's ${label} (its bus call answered)`;
  } catch (error) {
    return `the tray's ${label} (its bus call failed: ${String(error?.stderr || error?.message).trim()})`;
  }
}

/**
 * Presses `keys` (xdotool key names, "ctrl+k") on the real keyboard into the
 * shown window titled `title` of process `pid`, which takes the X input
 * focus first (there is no window manager to give it).
 */
export function pressKeys(pid, keys, title = "Penlore") {
  execFileSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", `^${title}$`, "windowfocus", "--sync"]);
  execFileSync("xdotool", ["key", "--clearmodifiers", ...keys]);
}

/** Types `text` on the real keyboard into the window that has the input focus. */
export function typeKeys(text) {
  execFileSync("xdotool", ["type", "--delay", "20", text]);
}

export function windowState(title, pid = 0) {
  return execFileSync(X_HELPER, ["state", title, String(pid)]).toString().trim();
}

/**
 * Closes the window as a window manager's close button does and waits until
 * it is hidden. Without a window manager a close request sent in the first
 * moments after mapping can go unseen by the toolkit; it is asked again
 * until it is.
 */
export async function closeWindow(title, pid) {
  let lastClose = 0;
  await until(`the window ${title} hidden`, () => {
    if (windowState(title, pid) === "hidden") return true;
    if (Date.now() - lastClose > 500) {
      execFileSync(X_HELPER, ["close", title, String(pid)]);
      lastClose = Date.now();
    }
    return false;
  });
}


/**
 * Gives `home` a data directory as a local-only setup leaves it: a Git
 * repository at ~/.penlore with its bookkeeping folder ignored and one commit,
 * which holds `files` ({path below the data directory: text}) too.
 */
export function prepareRepository(home, files = {}) {
  const root = join(home, ".penlore");
  mkdirSync(join(root, ".metadata"), { recursive: true });
  writeFileSync(join(root, ".gitignore"), ".metadata/\n");
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(root, path, ".."), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  const git = (...args) => execFileSync("git", ["-C", root, ...args], { stdio: "ignore", env: envWithHome(home) });
  git("init", "-q", "-b", "main");
  git("add", "-A");
  git("-c", "user.name=Penlore", "-c", "user.email=penlore@localhost", "commit", "-q", "-m", "init: penlore");
  return root;
}

// Waits until the driven page has had its first answer from the program.
// Generous: on a busy machine the first start of the web view is slow.
function firstAnswer(driver) {
  return until("the page's first answer", async () =>
    (await driver.execute("return document.getElementById('root')?.dataset.appReady ?? null")) === "true", 90000);
}

/**
 * Starts the real application under WebKitWebDriver with a fresh HOME (and a
 * notification daemon) and waits for the page's first answer. With
 * `repository: true` the HOME starts with a set-up data directory, so the
 * window shows the pages instead of the setup wizard, and `files` are in it
 * from the start. `binary` replaces the program under test and `env` adds to
 * its environment. `stop()` ends the session and the application and removes
 * the HOME.
 */
export async function startApp({ repository = false, files = {}, binary = PENLORE, env: extraEnv = {} } = {}) {
  const home = freshHome();
  if (repository) prepareRepository(home, files);
  const env = envWithHome(home, { PENLORE_TEST_AUTOMATION: "1", ...extraEnv });
  const dunst = spawn("dunst", [], { env: envWithHome(home), stdio: "ignore" });
  let driver;
  let started;
  let pid = null;
  for (let attempt = 1; ; attempt++) {
    driver = await WebDriver.start(env);
    started = Date.now();
    try {
      await driver.newSession(binary);
      pid = childPidNamed(driver.process.pid, "penlore-desktop");
      await firstAnswer(driver);
      break;
    } catch (error) {
      // A start that fails must not leave its processes behind: they would
      // keep the test run from ending.
      await driver.stop();
      // On a loaded machine WebKitWebDriver can ask the program it started
      // for its automation session twice ("already has an active automation
      // session") and then wait for ever for an answer to the second ask: a
      // session that never began is tried once more, with a new program.
      if (attempt === 1 && pid === null && error instanceof WebDriverTimeout) {
        console.error(`${error.message}\ntrying the start once more`);
        continue;
      }
      dunst.kill();
      await removeHome(home);
      throw error;
    }
  }
  const firstAnswerMs = Date.now() - started;
  return {
    driver,
    home,
    pid,
    firstAnswerMs,
    async stop() {
      try {
        // WebKitWebDriver kills the program it started when the session
        // ends; the kill below is for a session that could not be ended.
        await driver.stop();
        if (pid) {
          try {
            process.kill(pid);
          } catch {}
          try {
            await until("the driven application's end", () => hasEnded(pid));
          } catch (error) {
            // Reported, and not left running to hold the test's output.
            console.error(processReport(pid, home));
            try {
              process.kill(pid, "SIGKILL");
            } catch {}
            throw error;
          }
        }
      } finally {
        dunst.kill();
        await removeHome(home);
      }
    },
  };
}

/**
 * Starts the real application in `home` as a user's session does, with the
 * automation test switch and an inspector address of its own, so that
 * WebKitWebDriver can attach to the running program: unlike under
 * `startApp`, whose driver starts the program and kills it when the session
 * ends, the program outlives every session. `attach()` opens a new driver
 * and session on it (end them with the driver's `stop()`); `exited` tells
 * how the program ended (wait for it with `programEnd(app, cause)`).
 * `extraEnv` adds to the program's environment; `launcher` is a command
 * that starts the program given as its last argument in its own process
 * (by exec), so that the pid is the program's.
 */
export async function startAttachableApp(home, extraEnv = {}, launcher = []) {
  const inspector = `127.0.0.1:${await freePort()}`;
  const env = envWithHome(home, { PENLORE_TEST_AUTOMATION: "1", WEBKIT_INSPECTOR_SERVER: inspector, ...extraEnv });
  const [command, ...args] = [...launcher, PENLORE];
  const app = spawn(command, args, { env, stdio: ["ignore", "ignore", "inherit"] });
  const exited = new Promise((resolve) => app.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    process: app,
    pid: app.pid,
    home,
    exited,
    async attach() {
      const driver = await WebDriver.start(env, inspector);
      driver.attachedTo = app.pid;
      try {
        // The program opens its inspector address some time after it starts.
        await until("a WebDriver session on the running program", async () => {
          try {
            await driver.newSession(PENLORE);
            return true;
          } catch {
            return false;
          }
        }, 90000, 250);
        await firstAnswer(driver);
      } catch (error) {
        await driver.stop();
        throw error;
      }
      return driver;
    },
  };
}

// A toast that tells a success stands 2.5 s: on a busy machine it can come
// and go between two looks of a test. `recordToasts` has the page keep the
// text of every toast it shows from then on (until it is loaded again);
// `toastSeen` waits until one of them holds `text`.
const RECORD_TOASTS = `
  window.__toastsSeen = [];
  new MutationObserver((records) => {
    for (const r of records) {
      for (const node of r.addedNodes) {
        if (node.nodeType !== Node.ELEMENT_NODE) continue;
        const found = node.matches(".mantine-Notification-root") ? [node] : node.querySelectorAll(".mantine-Notification-root");
        for (const toast of found) window.__toastsSeen.push(toast.textContent);
      }
    }
  }).observe(document.body, { childList: true, subtree: true });
`;

export function recordToasts(driver) {
  return driver.execute(RECORD_TOASTS);
}

export function toastSeen(driver, text) {
  return until(`the toast "${text}"`, () =>
    driver.execute("return (window.__toastsSeen ?? []).some((t) => t.includes(arguments[0]))", [text]));
}

/** The WebDriver id of the first element matching `css`, once there is one. */
export async function elementId(driver, css) {
  await until(css, () => driver.execute(`return document.querySelector(${JSON.stringify(css)}) !== null`));
  const found = await driver.request("POST", `/session/${driver.session}/element`, { using: "css selector", value: css });
  return Object.values(found)[0];
}

/** Waits until the page has been painted (two animation frames), not only built. */
export function painted(driver) {
  return driver.executeAsync(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
}

/** Saves the screen as ARTIFACTS/<name>.png. */
export async function screenshot(driver, name) {
  await painted(driver);
  execFileSync(X_HELPER, ["screenshot", join(ARTIFACTS, `${name}.png`)]);
}

/**
 * Saves <name>-light.png and <name>-dark.png. For each theme: stores it,
 * reloads the page, runs `prepare(driver)` (the clicks that bring up the view
 * to show), waits for `ready` (a script returning true once the view is
 * there) and takes the screenshot. The theme found before is stored again.
 */
export async function screenshotThemes(driver, name, { prepare = async () => {}, ready = "return true" } = {}) {
  const before = await driver.execute("return localStorage.getItem('penlore-theme')");
  for (const theme of ["light", "dark"]) {
    await reloadPage(driver, `localStorage.setItem('penlore-theme', '${theme}')`);
    await until(`the ${theme} page`, async () =>
      (await driver.execute(`return document.documentElement.dataset.theme === '${theme}' &&
        document.getElementById('root')?.dataset.appReady === 'true'`)));
    await prepare(driver);
    await until(`the view to show in ${theme}`, () => driver.execute(ready));
    await screenshot(driver, `${name}-${theme}`);
  }
  await driver.execute(before === null ? "localStorage.removeItem('penlore-theme')" :
    `localStorage.setItem('penlore-theme', ${JSON.stringify(before)})`);
}

/**
 * Drags `files` from a file manager's window in the top left corner onto the
 * centred main window of `app` and drops them, waits for the drop overlay
 * to name them as `shown`, and runs `then` while the drag source lives.
 */
export async function dragFilesIn(app, files, shown, then) {
  const { driver, home } = app;
  const source = spawn(X_HELPER, ["drag-source", "0", "0", ...files], { env: envWithHome(home), stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  source.stdout.on("data", (d) => (output += d));
  try {
    await until("the drag source window", () => output.includes("ready"));
    const overlayShown = "return document.querySelector(\"[data-testid='drop-overlay']\") !== null";
    // Press in the source, then move until the source has begun its drag and
    // then until the web view's drop target has answered: each step waits
    // for the toolkit however busy the machine is, and moves again (a pixel
    // to and fro) while it has not seen the move.
    execFileSync("xdotool", ["mousemove", "--sync", "60", "60", "mousedown", "1"]);
    let step = 0;
    const jiggle = (x, y) => execFileSync("xdotool", ["mousemove", String(x + (step++ % 2)), String(y)]);
    await until("the drag begun in the source", () => output.includes("drag-begin") || (jiggle(75, 75), false), 60000, 200);
    await until("the drop overlay while dragging", async () => (await driver.execute(overlayShown)) || (jiggle(650, 410), false),
      60000, 200);
    execFileSync("xdotool", ["mousemove", "655", "415", "mouseup", "1"]);
    await until("the dropped files in the overlay", () => driver.execute(
      `return document.querySelector('.plx-drop-summary-title')?.textContent === ${JSON.stringify(shown)}`));
    await until("the drag source done", () => output.includes("drag-end"));
    await then();
  } finally {
    source.kill();
  }
}
