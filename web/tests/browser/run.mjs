// Runs the page tests. The component harness is built once for the whole run
// and served to every test file (HARNESS_DIST): a dev server per file would
// optimise the dependencies and transform every module again for each.
// Arguments are passed to `node --test` (default: every test file here).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildHarnessInto } from "./support/browser.mjs";

const here = new URL(".", import.meta.url).pathname;
const outDir = mkdtempSync(join(tmpdir(), "penlore-harness-run-"));
try {
  await buildHarnessInto(outDir);
  const args = process.argv.slice(2);
  const child = spawn(process.execPath, ["--test", "--test-concurrency=2", ...(args.length ? args : [here])], {
    stdio: "inherit",
    env: { ...process.env, HARNESS_DIST: outDir },
  });
  process.exitCode = await new Promise((resolve) => child.on("exit", (code, signal) => resolve(signal ? 1 : code)));
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
