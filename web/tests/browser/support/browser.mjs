// Chromium and the two ways of serving the front end to it: the production
// build (web/dist) for whole pages, and the Vite dev server with the
// component harness for single components. Every page gets the mock shell.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { after, afterEach, before } from "node:test";
import { chromium } from "playwright-core";
import { lucidePerIcon } from "./lucide-per-icon.mjs";
import { bridgeScript, MockShell } from "./mock-shell.mjs";

const WEB = new URL("../../../", import.meta.url).pathname;
// The build the tests run against: the build folder's (WEB_DIST), else web/dist.
const DIST = process.env.WEB_DIST ?? join(WEB, "dist");
const TYPES = {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png",
  ".json": "application/json", ".woff2": "font/woff2", ".woff": "font/woff",
};

/**
 * Debian's Chromium, headless, with a fresh temporary profile and the page's
 * own scroll bars. Names other than the local servers' resolve to nothing, so
 * that a page reaching for the network fails at once.
 */
export function launchBrowser() {
  return chromium.launch({
    ignoreDefaultArgs: ["--hide-scrollbars"],
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"],
    headless: true,
  });
}

/**
 * Serves a folder of built files as the shell serves the embedded files;
 * resolves with { base, close }. The files do not change while it serves
 * them: the browser may keep them, so that the next page of a test file
 * takes the scripts from its cache, compiled.
 */
async function serveFolder(folder) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    try {
      const body = readFileSync(join(folder, path === "/" ? "index.html" : path));
      res.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream", "cache-control": "max-age=3600" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

/** Serves web/dist; resolves with { base, close }. */
export function serveDist() {
  return serveFolder(DIST);
}

/** Builds the component harness (production build) into `outDir`. */
export async function buildHarnessInto(outDir) {
  const { build } = await import("vite");
  await build({
    root: WEB,
    configFile: join(WEB, "vite.config.ts"),
    logLevel: "error",
    build: { outDir, emptyOutDir: true },
    plugins: [{
      name: "penlore-harness-entry",
      config(config) {
        config.build.rollupOptions.input = { harness: join(WEB, "tests/browser/harness/index.html") };
      },
    }],
  });
}

/**
 * The component harness as a production build (minified, React's production
 * build), for benchmarks: mountComponent works on its `base` as on the dev
 * server's. Resolves with { base, close }.
 */
export async function buildHarness() {
  const outDir = mkdtempSync(join(tmpdir(), "penlore-harness-build-"));
  await buildHarnessInto(outDir);
  const served = await serveFolder(outDir);
  return {
    base: served.base,
    close: () => {
      served.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

/**
 * The component harness; resolves with { base, close }. In a whole run
 * (run.mjs) that is the harness built once for every test file (HARNESS_DIST);
 * a test file run on its own starts the Vite dev server.
 */
export async function startHarness() {
  if (process.env.HARNESS_DIST) return serveFolder(process.env.HARNESS_DIST);
  const { createServer: createVite } = await import("vite");
  // A dependency cache of its own: test files run in parallel processes.
  const cacheDir = mkdtempSync(join(tmpdir(), "penlore-harness-vite-"));
  const server = await createVite({
    root: WEB,
    configFile: join(WEB, "vite.config.ts"),
    cacheDir,
    logLevel: "error",
    server: { host: "127.0.0.1", port: 0, hmr: false, watch: null },
    plugins: [lucidePerIcon(WEB)],
    optimizeDeps: { entries: ["tests/browser/harness/index.html"], exclude: ["lucide-react"] },
  });
  await server.listen();
  const base = server.resolvedUrls.local[0].replace(/\/$/, "");
  return {
    base,
    close: async () => {
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

// Runs in the page before its scripts: the storage the test starts from, in
// place of what an earlier test on this page left (once: a reload keeps what
// the page stored since).
function seedStorage({ mount, local, session }) {
  if (sessionStorage.getItem("penlore-test-mount") === mount) return;
  localStorage.clear();
  sessionStorage.clear();
  for (const [k, v] of Object.entries(local)) localStorage.setItem(k, v);
  for (const [k, v] of Object.entries(session)) sessionStorage.setItem(k, v);
  sessionStorage.setItem("penlore-test-mount", mount);
}

// Runs in the page before its scripts: keeps the text of every toast the
// page shows. A toast that tells a success stands 2.5 s, and on a busy
// machine it can come and go between two looks of a test; `toastSeen` waits
// on this record instead.
function recordToasts() {
  window.__toastsSeen = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType !== Node.ELEMENT_NODE) continue;
        const found = node.matches(".mantine-Notification-root") ? [node] : node.querySelectorAll(".mantine-Notification-root");
        for (const toast of found) window.__toastsSeen.push(toast.textContent);
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

const DEFAULT_VIEWPORT = { width: 1100, height: 720 };
// Each browser's pages that tests have closed, for the next test to take: a
// new context and page per test cost more than many a test itself on a small
// machine, and a page kept keeps the scripts it loaded in its cache.
const idlePages = new WeakMap();
// The `close` of every page a test has not closed itself: a test file of
// components closes them after each test, so that the next test takes the
// page instead of starting a context and loading the harness afresh.
const openPages = new Set();
let mounts = 0;

// A page of its own context with the shell's binding. What belongs to one
// test (its shell, its errors, its allowed origin, its scripts) is `slot.test`.
async function newSlot(browser) {
  const context = await browser.newContext({ viewport: DEFAULT_VIEWPORT });
  // Generous waits: on a busy machine a first load of the dev server's
  // modules can take tens of seconds. Tests wait on conditions, never on time.
  context.setDefaultTimeout(60_000);
  context.setDefaultNavigationTimeout(120_000);
  const page = await context.newPage();
  const slot = { browser, context, page, test: null, clockInstalled: false };
  // The fake clock stays with the context: a page whose test installed it
  // is not handed on.
  const install = page.clock.install.bind(page.clock);
  page.clock.install = (...args) => {
    slot.clockInstalled = true;
    return install(...args);
  };
  page.on("pageerror", (e) => slot.test?.errors.push(e.message));
  // A request that leaves the test's origin is reported, so a page that
  // reaches for the network fails its test.
  page.on("request", (request) => {
    const url = request.url();
    if (slot.test && /^https?:/.test(url) && new URL(url).origin !== slot.test.origin) {
      slot.test.errors.push(`outside request: ${url}`);
    }
  });
  await page.exposeFunction("__penloreShell", (cmd, args) =>
    slot.test ? slot.test.shell.request(cmd, args) : { ok: false, error: "the test has ended" });
  return slot;
}

// Hands the page on to the next test: blank, without this test's scripts.
async function releaseSlot(slot) {
  const scripts = slot.test.scripts;
  slot.test = null;
  if (slot.clockInstalled) {
    await slot.context.close();
    return;
  }
  try {
    await Promise.all(scripts.map((script) => script.dispose()));
    await slot.page.mouse.move(0, 0);
    await slot.page.goto("about:blank");
  } catch {
    await slot.context.close();
    return;
  }
  idlePages.get(slot.browser).push(slot);
}

// A page with the mock shell and the starting storage, a page that an
// earlier test of the file closed when there is one.
async function preparePage(browser, origin, options) {
  const { label = "main", commands = {}, local = {}, session = {}, viewport, colorScheme = "dark", platform } = options;
  if (!idlePages.has(browser)) idlePages.set(browser, []);
  const slot = idlePages.get(browser).pop() ?? (await newSlot(browser));
  const { page } = slot;
  const test = { origin, errors: [], shell: new MockShell(page, commands), scripts: [] };
  slot.test = test;
  // A script of this test's only, run before the page's own.
  const addScript = async (script, arg) => test.scripts.push(await page.addInitScript(script, arg));
  await Promise.all([page.setViewportSize(viewport ?? DEFAULT_VIEWPORT), page.emulateMedia({ colorScheme })]);
  await addScript(seedStorage, { mount: String(++mounts), local, session });
  await addScript(bridgeScript, label);
  await addScript(recordToasts);
  if (platform) {
    await addScript((name) => Object.defineProperty(Navigator.prototype, "platform", { get: () => name }), platform);
  }
  const close = async () => {
    openPages.delete(close);
    if (slot.test === test) await releaseSlot(slot);
  };
  openPages.add(close);
  // Resolves once the page has shown a toast holding `text`, gone or not.
  const toastSeen = (text) =>
    page.waitForFunction((t) => (window.__toastsSeen ?? []).some((shown) => shown.includes(t)), text);
  return { page, shell: test.shell, errors: test.errors, close, addScript, toastSeen };
}

/**
 * Opens `url` (a page of the production build) with the mock shell.
 *   options: label (window label), commands (mock shell answers),
 *   local / session (storage to start from), viewport,
 *   colorScheme ("light" | "dark": the system preference),
 *   platform (navigator.platform, "MacIntel" for an Apple one)
 */
export async function openPage(browser, url, options = {}) {
  const { addScript, ...opened } = await preparePage(browser, new URL(url).origin, options);
  await opened.page.goto(url);
  return opened;
}

/**
 * Mounts one component in the harness: `component` is "src/path/File.tsx#Export"
 * (without "#Export", the export named like the file). Props must be JSON
 * values; the names in `spies` become functions whose calls `spyCalls()` reads;
 * `setProps(patch)` renders again with changed props. `theme` and `locale`
 * are stored before the page loads; the other options are openPage's.
 */
export async function mountComponent(browser, harnessBase, options) {
  const { component, props = {}, spies = [], theme = "dark", locale = "en", local = {}, ...rest } = options;
  const [module, exportName = module.replace(/^.*\//, "").replace(/\.tsx$/, "")] = component.split("#");
  const { addScript, ...opened } = await preparePage(browser, new URL(harnessBase).origin, {
    ...rest,
    local: { "penlore-theme": theme, "penlore-locale": locale, ...local },
  });
  const { page } = opened;
  await addScript((request) => {
    window.__harness = request;
  }, { module, exportName, props, spies });
  await page.goto(`${harnessBase}/tests/browser/harness/index.html`);
  try {
    await page.waitForSelector("#root[data-harness-ready='true']", { state: "attached" });
  } catch (error) {
    throw new Error(`${component} did not mount: ${opened.errors.join("; ") || error.message}`);
  }
  return {
    ...opened,
    spyCalls: (name) =>
      page.evaluate((n) => window.__harnessSpyCalls.filter((c) => n === undefined || c.name === n), name),
    setProps: (patch) => page.evaluate((p) => window.__harnessSetProps(p), patch),
  };
}

/**
 * For a test file of components: starts Chromium and the harness before its
 * tests and ends them after, and closes the pages each test left open.
 * `mount(options)` is mountComponent on them.
 */
export function componentHarness() {
  let browser;
  let harness;
  before(async () => {
    [browser, harness] = await Promise.all([launchBrowser(), startHarness()]);
  });
  afterEach(() => Promise.all([...openPages].map((close) => close())));
  after(async () => {
    await browser?.close();
    await harness?.close();
  });
  return { mount: (options) => mountComponent(browser, harness.base, options) };
}
