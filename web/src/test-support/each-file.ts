// Run before every test file (vite.config.ts, test.setupFiles). The files
// run one after another in a worker process and share its global object,
// its process.env and the packages it loaded: each file loads the
// project's own modules afresh (its stores, its language), and what it put
// on the global object is put back when it ends, so that each file starts
// as it would alone.
import { afterAll, vi } from "vitest";
import { removeInstalledStorage } from "./storage";

vi.resetModules();

afterAll(() => {
  removeInstalledStorage();
  // Set by render-hook.tsx for React's act().
  delete (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
});
