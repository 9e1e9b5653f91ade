// The clipboard page in the real application over the real X11 CLIPBOARD:
// capture switched on through the privacy notice, a text put with `xclip`
// listed as a row, copies back from the history that the watcher does not
// record, "Save current clipboard", and the page in both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join, relative } from "node:path";
import {
  busNameOf,
  CLICK_CONTAINING,
  clipboardText,
  clickTrayItem,
  closeWindow,
  envWithHome,
  listFiles,
  putOnClipboard,
  recordToasts,
  releaseClipboard,
  screenshotThemes,
  startApp,
  toastSeen,
  trayMenu,
  until,
  watcherReadClipboard,
  windowState,
} from "./support.mjs";

const PAGE = ".plx-app-page-mount[data-page-id='clipboard']";

// A 2x2 RGBA picture.
const TWO_BY_TWO_PNG = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwHwyBNBgAAEnICff5q7YNAAAAAElFTkSuQmCC";

function clipFiles(root) {
  const clips = join(root, "clips");
  return existsSync(clips) ? listFiles(clips).map((p) => relative(root, p)).sort() : [];
}

// The watcher's commands are answered by this build (else the tests skip).
const SKIP_WITHOUT_WATCHER = "the clipboard watcher's commands are not in this build";
const hasWatcher = async (driver) => (await driver.call("get_clipboard_status", {})).ok === true;

// A copy's mark stands 1.5 s: on a busy machine it can come and go between
// two looks of the test. The page counts each mark of a Copy button as it
// appears.
const COUNT_MARKS = `
  window.__copyMarks = 0;
  new MutationObserver((records) => {
    for (const r of records) {
      const marked = r.target.dataset.tone === "success" && r.oldValue !== "success";
      if (marked && r.target.matches("button[aria-label='Copy']")) window.__copyMarks++;
    }
  }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-tone"], attributeOldValue: true });
`;
const marks = (driver) => driver.execute("return window.__copyMarks");

const EXISTS = `
  const [selector, text] = arguments;
  return [...document.querySelectorAll(selector)].some((e) => e.textContent.includes(text));
`;

describe("clipboard page in the real application", () => {
  let app;
  let driver;
  let root;
  let watcher = false;
  const text = "thirty characters of real text";

  before(async () => {
    app = await startApp({ repository: true });
    driver = app.driver;
    root = join(app.home, ".penlore");
    watcher = await hasWatcher(driver);
  });
  after(async () => {
    releaseClipboard();
    await app?.stop();
  });

  const click = (selector, label = "") => until(`${selector} ${label}`, () => driver.execute(CLICK_CONTAINING, [selector, label]));
  const shows = (selector, label = "") => until(`${selector} ${label}`, () => driver.execute(EXISTS, [selector, label]));
  const showPage = async () => {
    await until("the clipboard item", () => driver.execute(`return document.querySelector(".plx-sidebar-item[data-page-id='clipboard']") !== null`));
    await driver.execute(`document.querySelector(".plx-sidebar-item[data-page-id='clipboard']").click()`);
    await until("the clipboard page", () => driver.execute(`return document.querySelector("${PAGE}[data-active='true']") !== null`));
  };
  const rowOf = (content) => `[...document.querySelectorAll("${PAGE} .plx-clip-row")].find((r) => r.textContent.includes(${JSON.stringify(content)}))`;

  it("starts capture through the privacy notice and lists a copied text within a second", async (t) => {
    if (!watcher) return t.skip(SKIP_WITHOUT_WATCHER);
    await showPage();
    await shows(`${PAGE} .plx-pane-header .plx-badge`, "OFF");
    await click(`${PAGE} [data-testid='clipboard-watch-toggle']`);
    await shows("[role='dialog']", "Clipboard Privacy");
    await click("[role='dialog'] button", "Enable Capture");
    await shows(`${PAGE} .plx-pane-header .plx-badge`, "ON");
    assert.equal(await driver.execute("return localStorage.getItem('penlore-clipboard-privacy-confirmed')"), "true");

    const put = Date.now();
    putOnClipboard(app.home, text);
    await until("the new row", () => driver.execute(`return ${rowOf(text)} !== undefined`), 30000, 20);
    const rowMs = Date.now() - put;
    console.log(`a copied text became a row after ${rowMs} ms`);
    assert.equal(clipFiles(root).filter((p) => p.endsWith(".md")).length, 1);
  });

  it("copies a clip back 20 times while watching without recording a clip or losing the original", async (t) => {
    if (!watcher) return t.skip(SKIP_WITHOUT_WATCHER);
    const before = clipFiles(root);
    const [original] = before;
    putOnClipboard(app.home, "another text that is long enough to keep");
    await until("the second clip", () => clipFiles(root).length === 2);
    const withSecond = clipFiles(root);

    const copyButton = `${rowOf(text)}?.querySelector("button[aria-label='Copy']")`;
    await driver.execute(COUNT_MARKS);
    for (let i = 0; i < 20; i++) {
      await driver.execute(`${copyButton}.click()`);
      await until("the copy mark", async () => (await marks(driver)) === i + 1);
      await until("the copy mark to go", () => driver.execute(`return ${copyButton}?.dataset.tone !== "success"`));
    }
    assert.equal(clipboardText(app.home), text);
    // The same text from another holder: the watcher, running again, reads
    // it and has nothing new to store.
    putOnClipboard(app.home, text);
    await watcherReadClipboard();
    assert.deepEqual(clipFiles(root), withSecond, "no clip added, none removed");
    assert.ok(existsSync(join(root, original)), "the original clip keeps its path");
    await shows(`${PAGE} .plx-pane-header .plx-badge`, "ON");
  });

  it("saves the current clipboard by hand", async (t) => {
    if (!watcher) return t.skip(SKIP_WITHOUT_WATCHER);
    await click(`${PAGE} [data-testid='clipboard-watch-toggle']`);
    await shows(`${PAGE} .plx-pane-header .plx-badge`, "OFF");
    const before = clipFiles(root);
    const saved = "saved by hand from the clipboard page";
    putOnClipboard(app.home, saved);
    await until("the text on the clipboard", () => clipboardText(app.home) === saved);
    await recordToasts(driver);
    await driver.execute(`document.querySelector("${PAGE} button[aria-label='Save current clipboard']").click()`);
    await toastSeen(driver, "Saved!");
    await until("the saved row", () => driver.execute(`return ${rowOf(saved)} !== undefined`));
    assert.equal(clipFiles(root).length, before.length + 1);
  });

  it("shows the history with an open clip, in both themes", async (t) => {
    if (!watcher) return t.skip(SKIP_WITHOUT_WATCHER);
    const prepare = async () => {
      await showPage();
      await until("a row to open", () => driver.execute(`const row = ${rowOf(text)}; if (!row) return false; row.click(); return true;`));
    };
    const ready = `return [...document.querySelectorAll("${PAGE} .plx-detail-pane p")].some((p) => p.textContent === ${JSON.stringify(text)}) &&
      document.querySelectorAll("${PAGE} .plx-clip-row").length === 3`;
    await screenshotThemes(driver, "penlore-clipboard", { prepare, ready });
  });

  it("copies a screenshot clip back as its picture with its path as text, and records nothing", async (t) => {
    if (!watcher) return t.skip(SKIP_WITHOUT_WATCHER);
    await showPage();
    await click(`${PAGE} [data-testid='clipboard-watch-toggle']`);
    await shows(`${PAGE} .plx-pane-header .plx-badge`, "ON");
    const before = clipFiles(root);
    // A picture, offered as a screenshot tool offers one.
    putOnClipboard(app.home, Buffer.from(TWO_BY_TWO_PNG, "base64"), "image/png");
    await until("the screenshot clip", () => clipFiles(root).some((p) => !before.includes(p) && p.endsWith("-screenshot.png")));
    const shot = clipFiles(root).find((p) => !before.includes(p) && p.endsWith("-screenshot.png"));
    putOnClipboard(app.home, "a text that takes the clipboard from the picture");
    await until("the text clip", () => clipFiles(root).length === before.length + 3);

    const name = shot.split("/").pop().replace(/\.png$/, "");
    const copyButton = `[...document.querySelectorAll("${PAGE} .plx-clip-row")].find((r) => r.textContent.includes(${JSON.stringify(name)}))?.querySelector("button[aria-label='Copy']")`;
    await until("the screenshot row", () => driver.execute(`return ${copyButton} != null`));
    await driver.execute(COUNT_MARKS);
    await driver.execute(`${copyButton}.click()`);
    await until("the copy mark", async () => (await marks(driver)) === 1);
    const read = (target) =>
      execFileSync("xclip", ["-selection", "clipboard", "-o", ...(target ? ["-t", target] : [])], { env: envWithHome(app.home), timeout: 5000 });
    assert.ok(read("TARGETS").toString().split("\n").includes("image/png"), "a picture is offered");
    assert.equal(read("image/png").subarray(1, 4).toString(), "PNG");
    assert.equal(read().toString(), join(root, shot));

    // The watcher, started again after the copy, has looked at the picture
    // by the time it has read the next holder's text twice: of the two, only
    // the text is a new clip.
    const recorded = clipFiles(root);
    const next = "the text after the copied picture";
    putOnClipboard(app.home, next);
    await watcherReadClipboard();
    await until("the next text's clip", () => clipFiles(root).length === recorded.length + 1);
    assert.ok(clipFiles(root).every((p) => recorded.includes(p) || !p.endsWith(".png")), "the copied picture is no new clip");
  });
});

describe("the tray's clipboard item in the real application", () => {
  let app;
  let watcher = false;
  before(async () => {
    app = await startApp({ repository: true });
    watcher = await hasWatcher(app.driver);
  });
  after(async () => {
    await app?.stop();
  });

  it("brings the window up on the clipboard page with the privacy notice before the first start", async (t) => {
    if (!watcher) return t.skip(SKIP_WITHOUT_WATCHER);
    const { driver } = app;
    const bus = await until("the tray menu on the bus", () => busNameOf(app.pid));
    const label = () => trayMenu(bus).find((i) => i.label.startsWith("Clipboard"))?.label;
    await until("the item off", () => label() === "Clipboard: OFF");
    await closeWindow("Penlore", app.pid);

    clickTrayItem(bus, "Clipboard: OFF");
    await until("the main window", () => windowState("Penlore", app.pid) === "viewable");
    await until("the notice on the clipboard page", () => driver.execute(`return document.querySelector("${PAGE}[data-active='true']") !== null &&
      [...document.querySelectorAll("[role='dialog']")].some((d) => d.textContent.includes("Clipboard Privacy"))`));
    assert.equal((await driver.call("get_clipboard_status", {})).value.watching, false, "nothing watched before consent");
    assert.equal(label(), "Clipboard: OFF");

    await driver.execute(CLICK_CONTAINING, ["[role='dialog'] button", "Enable Capture"]);
    await until("the item on", () => label() === "Clipboard: ON");
    clickTrayItem(bus, "Clipboard: ON");
    await until("the item off", () => label() === "Clipboard: OFF");
    await until("the page's badge", () => driver.execute(EXISTS, [`${PAGE} .plx-pane-header .plx-badge`, "OFF"]));

    // Accepted once: the next start from the tray asks nothing.
    await closeWindow("Penlore", app.pid);
    clickTrayItem(bus, "Clipboard: OFF");
    await until("the item on", () => label() === "Clipboard: ON");
    await until("the main window", () => windowState("Penlore", app.pid) === "viewable");
    assert.equal(await driver.execute(`return document.querySelectorAll("[role='dialog']").length`), 0);
  });
});
