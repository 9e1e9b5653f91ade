// A test's home is removed only once nothing runs in it any more. A program
// killed at a test's end leaves its web view's processes behind for a
// moment, and they went on writing in its home (Mesa's shader cache) while
// the test removed it: "directory not empty", and a failed test.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { envWithHome, freshHome, hasEnded, removeHome, until } from "./support.mjs";

describe("a test's home", () => {
  it("is removed whole after a killed program whose child still writes in it", async () => {
    const home = freshHome();
    // The program starts a child that writes in the home for ever, and waits.
    const writer = 'echo $$ > "$HOME/writer.pid"; i=0; while :; do i=$((i+1)); mkdir -p "$HOME/.cache/c/$i"; done';
    const program = spawn("sh", ["-c", `sh -c '${writer}' & wait`], { env: envWithHome(home), stdio: "ignore" });
    const exited = new Promise((resolve) => program.on("exit", resolve));
    const pidFile = join(home, "writer.pid");
    const writerPid = await until("the writer started", () => existsSync(pidFile) && Number(readFileSync(pidFile, "utf8")));
    await until("the writer writing", () => existsSync(join(home, ".cache/c/2")));
    program.kill("SIGKILL");
    await exited;

    await removeHome(home);
    assert.ok(hasEnded(writerPid), "the writer has ended");
    assert.equal(existsSync(home), false);
  });
});
