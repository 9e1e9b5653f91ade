// The program's command line, answered as a Linux program answers it: the
// usage for --help and -h with status 0, an error and status 2 for anything
// it does not know, the start-at-login entry's --hidden accepted, and one
// plain line with a non-zero status, no crash log, where there is no display.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { PENLORE, envWithHome, freshHome, removeHome, until } from "./support.mjs";

/**
 * Runs the program with `args` in a fresh HOME; its status and output once it
 * ended. A program that does not end (it started the application) fails the
 * test and is ended.
 */
async function run(args, { display = true } = {}) {
  const home = freshHome();
  const env = envWithHome(home);
  if (!display) {
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
  }
  const child = spawn(PENLORE, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  let closed = null;
  child.on("close", (code, signal) => (closed = { code, signal }));
  try {
    await until(`the end of penlore-desktop ${args.join(" ")}`, () => closed, 60000);
  } finally {
    if (!closed) child.kill("SIGKILL");
  }
  const crashLogs = existsSync(join(home, ".local/state/penlore/crash_logs"));
  await removeHome(home);
  return { ...closed, stdout, stderr, crashLogs };
}

describe("the command line", () => {
  it("prints the usage for --help and -h and ends with status 0", async () => {
    for (const flag of ["--help", "-h"]) {
      const { code, stdout, stderr } = await run([flag]);
      assert.equal(code, 0, flag);
      assert.match(stdout, /^Usage:\n  penlore-desktop \[OPTION.+\]\n/, flag);
      assert.match(stdout, /--version +Print the version and exit/, flag);
      assert.equal(stderr, "", flag);
    }
  });

  it("refuses what it does not know with status 2, and nothing starts", async () => {
    const cases = [
      [["--bogus"], "Unknown option --bogus"],
      [["-x"], "Unknown option -x"],
      [["notes.md"], "unexpected argument 'notes.md'"],
      [["--hidden", "--verbose"], "Unknown option --verbose"],
    ];
    for (const [args, message] of cases) {
      const { code, stdout, stderr } = await run(args);
      assert.equal(code, 2, args.join(" "));
      assert.equal(stdout, "", args.join(" "));
      assert.equal(stderr, `penlore-desktop: ${message}\nTry 'penlore-desktop --help' for more information.\n`);
    }
  });

  it("prints its version", async () => {
    const { code, stdout } = await run(["--version"], { display: false });
    assert.equal(code, 0);
    assert.match(stdout, /^penlore-desktop \d+\.\d+\.\d+\n$/);
  });

  it("says in one plain line that there is no display, with status 1 and no crash log", async () => {
    // --hidden, as the start-at-login entry passes it, is no error: the display is.
    for (const args of [[], ["--hidden"]]) {
      const { code, signal, stdout, stderr, crashLogs } = await run(args, { display: false });
      assert.deepEqual({ code, signal }, { code: 1, signal: null }, args.join(" "));
      assert.equal(stderr, "penlore-desktop: cannot open the display (is DISPLAY set?)\n");
      assert.equal(stdout, "");
      assert.equal(crashLogs, false);
    }
  });
});
