// The built pages in Debian's Chromium, with the shell's bridge replaced by a
// script that answers the page's requests the way the desktop side would.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";

const dist = new URL("../../dist/", import.meta.url).pathname;
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png",
  ".json": "application/json", ".woff2": "font/woff2", ".woff": "font/woff" };

// Stands in for the shell's injected bridge: answers the hand-shake with the
// window label and records every request in window.__shellCalls.
function mockBridge(label) {
  window.__shellCalls = [];
  const send = (type, body) => window.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(body) }));
  window.addEventListener("penlore:hello", () => send("penlore:ready", { label }));
  window.addEventListener("penlore:request", (e) => {
    const { id, cmd, args } = JSON.parse(e.detail);
    window.__shellCalls.push({ cmd, args });
    const answers = { app_ready: [], get_runtime_platform: "desktop" };
    setTimeout(() => send("penlore:response", cmd in answers
      ? { id, ok: true, value: answers[cmd] }
      : { id, ok: false, error: `Command ${cmd} not found` }), 0);
  });
}

let server;
let base;
let browser;

before(async () => {
  server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    try {
      const body = readFileSync(join(dist, path === "/" ? "index.html" : path));
      res.writeHead(200, { "content-type": types[extname(path)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  // launch() gives the browser a fresh temporary profile of its own.
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--disable-sync"],
    headless: true,
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function openPage(path, label) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("requestfailed", (r) => errors.push(`request failed: ${r.url()}`));
  await page.addInitScript(mockBridge, label);
  await page.goto(`${base}${path}`);
  return { page, errors };
}

describe("index.html", () => {
  it("boots, calls app_ready and shows the application's name", async () => {
    const { page, errors } = await openPage("/index.html?v=1.0.112", "main");
    await page.waitForSelector("#root[data-app-ready='true']", { timeout: 10000 });
    assert.equal(await page.textContent("h1"), "Penlore");
    const calls = await page.evaluate(() => window.__shellCalls);
    assert.deepEqual(calls, [{ cmd: "app_ready", args: {} }]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("quick-paste.html", () => {
  it("boots without errors and calls nothing", async () => {
    const { page, errors } = await openPage("/quick-paste.html?v=1.0.112", "quick-paste");
    await page.waitForSelector("[data-page='quick-paste']", { state: "attached", timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => window.__shellCalls), []);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
