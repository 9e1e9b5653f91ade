// The reader harness in Chromium: a Vite dev server over web/ and a page
// whose shell bridge answers from the given table (see reader.test.mjs).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const WEB = new URL("../../../", import.meta.url).pathname;

export async function startReaderHarness() {
  const { createServer } = await import("vite");
  const cacheDir = mkdtempSync(join(tmpdir(), "penlore-reader-vite-"));
  const server = await createServer({
    root: WEB,
    configFile: join(WEB, "vite.config.ts"),
    cacheDir,
    logLevel: "error",
    server: { host: "127.0.0.1", port: 0, hmr: false, watch: null },
    optimizeDeps: { entries: ["tests/browser/reader/index.html"] },
  });
  await server.listen();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--disable-sync"],
    headless: true,
  });
  return {
    url: `${server.resolvedUrls.local[0].replace(/\/$/, "")}/tests/browser/reader/index.html`,
    browser,
    async close() {
      await browser.close();
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

// Runs in the page: the shell's side of the bridge protocol, answering from
// `answers` (command -> value, or {error}); every call lands in __shellCalls.
function bridge(answers) {
  window.__shellCalls = [];
  let listener = 1;
  const send = (type, body) => window.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(body) }));
  window.addEventListener("penlore:hello", () => send("penlore:ready", { label: "main" }));
  window.addEventListener("penlore:request", (e) => {
    const { id, cmd, args } = JSON.parse(e.detail);
    window.__shellCalls.push({ cmd, args });
    let answer;
    if (cmd === "plugin:event|listen") answer = { ok: true, value: listener++ };
    else if (cmd in answers) {
      const a = answers[cmd];
      answer = a && typeof a === "object" && "error" in a ? { ok: false, error: a.error } : { ok: true, value: a };
    } else answer = { ok: false, error: `Command ${cmd} not found` };
    setTimeout(() => send("penlore:response", { id, ...answer }), 0);
  });
}

export async function openReader(harness, answers = {}) {
  const page = await harness.browser.newPage({ viewport: { width: 1000, height: 700 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.addInitScript(bridge, answers);
  await page.goto(harness.url);
  await page.waitForFunction(() => typeof window.__renderReader === "function");
  return { page, errors };
}
