// The application in a user's session: a second start hands over to the
// running one, which shows and focuses its main window, and ends, leaving one
// process and one window; the SIGTERM of a logout quits it as the tray's Quit
// does, with the log written to its last line.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startWithRequests } from "./page_requests.mjs";
import { PENLORE, closeWindow, processesOfHome, programEnd, until, windowState } from "./support.mjs";

// The program's processes started with `home` (its web processes are named otherwise).
function programsOf(home) {
  return processesOfHome(home).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "penlore-desktop";
    } catch {
      return false;
    }
  });
}

// The shown main windows of the program on the display (its tray's window
// bears the name too, under another class).
const mainWindows = () => {
  let ids = [];
  try {
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--classname", "^penlore-desktop$"]).toString().trim().split("\n");
  } catch {}  // xdotool ends with status 1 when it finds none
  return ids.filter((id) => id && execFileSync("xdotool", ["getwindowname", id]).toString().trim() === "Penlore");
};

describe("one application per user session", () => {
  it("hands a second start to the running application, which shows and focuses its window", async () => {
    const app = startWithRequests();
    let second = null;
    try {
      await until("the main window", () => windowState("Penlore", app.pid) === "viewable", 90000);
      await closeWindow("Penlore", app.pid);

      second = spawn(PENLORE, [], { env: app.env, stdio: "ignore" });
      const ended = await until("the second start's end", () =>
        second.exitCode !== null || second.signalCode !== null ? { code: second.exitCode, signal: second.signalCode } : null);
      assert.deepEqual(ended, { code: 0, signal: null });

      await until("the first one's window shown again", () => windowState("Penlore", app.pid) === "viewable");
      await until("its window focused", () =>
        execFileSync("xdotool", ["getwindowfocus", "getwindowname"]).toString().trim() === "Penlore");
      assert.deepEqual(programsOf(app.home), [app.pid]);
      assert.equal(mainWindows().length, 1);
    } catch (error) {
      // What the program said tells why a window did not come.
      error.message += `\nthe program's last log lines:\n${app.output().slice(-4000)}`;
      throw error;
    } finally {
      // A second start that stayed (a second application) is ended too.
      if (second && second.exitCode === null && second.signalCode === null) second.kill("SIGKILL");
      await app.stop();
    }
  });
});

describe("the end of the session", () => {
  it("quits on SIGTERM as from the tray, with every line of the log written", async () => {
    const marker = `the last line before the logout ${process.pid}`;
    const app = startWithRequests({ steps: [{ cmd: "plugin:log|log", args: { level: 3, message: marker } }] });
    try {
      await until("the page's log line taken", () => app.answered(0), 90000);
      process.kill(app.pid, "SIGTERM");
      assert.deepEqual(await programEnd(app, "SIGTERM"), { code: 0, signal: null });
      const log = join(app.home, ".local/share/app.penlore.desktop/logs/penlore.log");
      assert.ok(existsSync(log));
      assert.match(readFileSync(log, "utf8"), new RegExp(`\\[webview:main\\] ${marker}\\n`));
    } finally {
      await app.stop();
    }
  });
});
