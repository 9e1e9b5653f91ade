// Builds the component harness into the folder given as the argument, for
// page-test runs that serve one build to every test file (HARNESS_DIST).
import { buildHarnessInto } from "./support/browser.mjs";

const [outDir] = process.argv.slice(2);
if (!outDir) {
  console.error("usage: node build-harness.mjs OUT_DIR");
  process.exit(2);
}
await buildHarnessInto(outDir);
