// The main window behaves as a desktop application's, not a browser's, in
// the real application at 960×680: the right-click menu outside a text field
// offers nothing that navigates and inside one keeps editing, in the
// interface language; the browser's keys and mouse buttons for reload and
// history do nothing; and with a sync failure that lasts every sidebar entry
// stays in sight and answers a click. (Under automation WebKit lets a page go
// without running its unload question: that the page asks its own is a
// page test, app-shell.test.mjs.)
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { X_HELPER, elementId, startApp, until } from "./support.mjs";

const mount = (id) => `.plx-app-page-mount[data-page-id='${id}']`;
const NAVIGATION = ["Back", "Forward", "Stop", "Reload", "Open Link", "Open Link in New Window", "Download Linked File",
  "Inspect Element", "Open Image in New Window", "Download Image"];

describe("the main window as a desktop application", () => {
  let app;
  let driver;
  let place;

  const js = (script, args) => driver.execute(script, args);
  const showPage = async (id) => {
    await js(`document.querySelector(".plx-sidebar-item[data-page-id='${id}']").click()`);
    await until(`the ${id} page`, () => js(`return document.querySelector("${mount(id)}[data-active='true']") !== null`));
  };
  // The screen point of the middle of the first element of `css`.
  const middleOf = async (css) => {
    const box = await js(`const b = document.querySelector(${JSON.stringify(css)}).getBoundingClientRect();
      return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`);
    return { x: place.x + box.x, y: place.y + box.y };
  };
  const menuItems = () => JSON.parse(execFileSync(X_HELPER, ["accessible-menu", String(app.pid)]).toString());
  // Right-clicks the middle of `css` and reads the menu that shows, or the
  // empty list once it is clear that none does; Escape closes a menu.
  const rightClick = async (css, expectMenu) => {
    const at = await middleOf(css);
    execFileSync("xdotool", ["mousemove", "--sync", String(at.x), String(at.y), "click", "3"]);
    if (!expectMenu) {
      // The click reached the page (its own listener saw it) before asking.
      await until("the right click in the page", () => js("return window.__rightClicks > 0"));
      const items = menuItems();
      await js("window.__rightClicks = 0");
      return items;
    }
    const items = await until("a menu", () => {
      const shown = menuItems();
      return shown.length > 0 ? shown : null;
    });
    execFileSync("xdotool", ["key", "Escape"]);
    await until("the menu closed", () => menuItems().length === 0);
    return items;
  };

  before(async () => {
    // The accessibility bridge on: the test reads the menus through it.
    app = await startApp({ repository: true, env: { NO_AT_BRIDGE: "0" } });
    driver = app.driver;
    writeFileSync(join(app.home, ".penlore/.metadata/config.toml"), 'lang = "en"\n\n[git]\nremote = ""\nbranch = "main"\n');
    const id = execFileSync("xdotool", ["search", "--name", "^Penlore$"]).toString().trim().split("\n")[0];
    place = Object.fromEntries(execFileSync("xdotool", ["getwindowgeometry", "--shell", id]).toString()
      .trim().split("\n").map((line) => line.split("=")).map(([k, v]) => [k.toLowerCase(), Number(v)]));
    execFileSync("xdotool", ["windowfocus", "--sync", id]);
    await js(`window.__rightClicks = 0; window.__samePage = true;
      document.addEventListener("contextmenu", () => { window.__rightClicks += 1; }, true);`);
  });

  after(async () => {
    await app?.stop();
  });

  it("offers nothing that navigates outside a text field and keeps editing in one, in the interface language", async () => {
    assert.deepEqual({ width: place.width, height: place.height }, { width: 960, height: 680 });
    const outside = await rightClick(`${mount("dashboard")} .plx-page-header-title`, false);
    assert.deepEqual(outside.filter((item) => NAVIGATION.includes(item)), [], JSON.stringify(outside));
    assert.deepEqual(outside, []);

    await showPage("search");
    const field = `${mount("search")} .plx-search-input`;
    await elementId(driver, field);
    const inside = await rightClick(field, true);
    for (const item of ["Cut", "Copy", "Paste", "Select All"]) assert.ok(inside.includes(item), JSON.stringify(inside));
    assert.deepEqual(inside.filter((item) => NAVIGATION.includes(item)), [], JSON.stringify(inside));

    // The shell follows the language chosen in the window.
    assert.equal((await driver.call("set_language", { lang: "zh" })).ok, true);
    const chinese = await rightClick(field, true);
    for (const item of ["剪切", "复制", "粘贴", "全选"]) assert.ok(chinese.includes(item), JSON.stringify(chinese));
    assert.equal((await driver.call("set_language", { lang: "en" })).ok, true);
  });

  it("takes no browser key or mouse button for reload or history", async () => {
    await showPage("dashboard");
    const at = await middleOf(`${mount("dashboard")} .plx-page-header-title`);
    execFileSync("xdotool", ["mousemove", "--sync", String(at.x), String(at.y), "click", "1"]);
    await js(`window.__keysSeen = [];
      window.addEventListener("keydown", (e) => window.__keysSeen.push(e.key), true);`);
    for (const keys of ["F5", "ctrl+r", "ctrl+shift+r", "alt+Left", "alt+Right", "BackSpace"]) {
      execFileSync("xdotool", ["key", keys]);
    }
    execFileSync("xdotool", ["click", "8", "click", "9"]);
    // A key after the buttons: input arrives in order, so once the page has
    // seen it, it has had every key and button before it. The page that
    // counted them is the one from before them.
    execFileSync("xdotool", ["key", "Escape"]);
    await until("every key in the page", () => js("return window.__keysSeen?.at(-1) === 'Escape'"));
    assert.deepEqual(await js("return [window.__samePage, window.__keysSeen.filter((k) => !['Control', 'Shift', 'Alt'].includes(k))]"),
      [true, ["F5", "r", "R", "ArrowLeft", "ArrowRight", "Backspace", "Escape"]]);
    assert.equal(await js("return history.length"), 1);
  });

  it("keeps every sidebar entry in sight and answering a click with a sync failure that lasts", async () => {
    // A remote that is no repository: every sync fails, with a reason longer than a line.
    const remote = join(app.home, "nowhere.git");
    mkdirSync(remote);
    assert.equal((await driver.call("set_remote", { url: remote })).ok, true);
    await js(`document.querySelector(".plx-sidebar-sync").click()`);
    await until("the lasting failure", () => js("return document.querySelector('.plx-sync-failure') !== null"), 120000);
    const pages = await js("return [...document.querySelectorAll('.plx-sidebar-item')].map((e) => e.dataset.pageId)");
    assert.equal(pages.length, 10);
    for (const page of [...pages].reverse()) {
      const entry = await elementId(driver, `.plx-sidebar-item[data-page-id='${page}']`);
      // WebDriver's click fails on an element that is hidden or covered.
      await driver.request("POST", `/session/${driver.session}/element/${entry}/click`, {});
      await until(`the ${page} page`, () => js(`return document.querySelector("${mount(page)}[data-active='true']") !== null`));
      const box = await js(`const b = document.querySelector(".plx-sidebar-item[data-page-id='${page}']").getBoundingClientRect();
        const nav = document.querySelector(".plx-sidebar-nav").getBoundingClientRect();
        return b.top >= nav.top && b.bottom <= nav.bottom + 0.5 && b.bottom <= innerHeight;`);
      assert.equal(box, true, page);
    }
    assert.equal(await js("return document.querySelector('.plx-sync-failure') !== null"), true);
  });
});
