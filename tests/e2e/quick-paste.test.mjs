// The quick-paste window in the real application: summoned by the tray item,
// typed into with the real keyboard, Enter copies a note's body to the real
// clipboard (without the running clipboard watcher taking it as a clip),
// Escape unmaps the window, and "@" opens a file in the main window. Light
// and dark screenshots of the palette.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import {
  busNameOf,
  clickTrayItem,
  clipboardText,
  putOnClipboard,
  releaseClipboard,
  screenshot,
  startApp,
  until,
  watcherReadClipboard,
  windowState,
  X_HELPER,
} from "./support.mjs";

const PALETTE = "Quick Paste";

function clipFiles(root) {
  const dir = join(root, "clips");
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { recursive: true }).filter((name) => String(name).endsWith(".md"));
}

describe("the quick-paste window in the real application", () => {
  let app;
  let driver;
  let root;
  let bus;

  // Real key presses, sent to the window that has the keyboard focus.
  const type = (text) => execFileSync("xdotool", ["type", "--delay", "30", text]);
  const key = (name) => execFileSync("xdotool", ["key", name]);

  // Waits until the palette shows a row that holds `text`, read from its
  // accessibility tree: the rows come after the delayed search.
  // A timeout names what the palette showed last.
  const rowShown = async (text) => {
    let names = null;
    try {
      return await until(`a palette row with ${text}`, () => {
        names = JSON.parse(execFileSync(X_HELPER, ["accessible-names", PALETTE, String(app.pid)]).toString());
        return names?.some((name) => name.includes(text));
      }, 60000, 250);
    } catch (error) {
      throw new Error(`${error.message}; the palette showed ${JSON.stringify(names)}`);
    }
  };

  // Presses Enter once the row is shown (Enter on no rows does nothing), and
  // once only, so that no key reaches the window the palette hands over to.
  async function enterOnRow(text) {
    await rowShown(text);
    key("Return");
    await until("the palette acting on Enter and hiding", () => windowState(PALETTE, app.pid) === "hidden");
  }

  // Shows the palette from the tray and waits until it is mapped and holds
  // the keyboard focus (it resets itself on the way).
  async function summon() {
    clickTrayItem(bus, "Quick Paste");
    await until("the palette shown", () => windowState(PALETTE, app.pid) === "viewable");
    await until("the palette focused", () => {
      const active = execFileSync("xdotool", ["getwindowfocus", "getwindowname"]).toString().trim();
      return active === PALETTE;
    });
  }

  before(async () => {
    // The accessibility bridge on: the test reads the palette's rows through it.
    // The note is there before the start, so that every index the searches
    // read holds it: until the start-up pass over the data directory is
    // done, a search may answer from an index made before a note written
    // after the start, and that pass runs at the lowest priority, which a
    // busy machine can hold back for longer than the test waits.
    app = await startApp({
      repository: true,
      files: {
        "notes/manual/quokka-recipe.md":
          "---\ntitle: Quokka recipe\ncreated: 2026-06-01T10:00:00+02:00\n---\n\nQuokka stew: carrots, leeks and patience.\n",
      },
      env: { NO_AT_BRIDGE: "0" },
    });
    driver = app.driver;
    root = join(app.home, ".penlore");
    bus = await until("the tray menu on the bus", () => busNameOf(app.pid));
    assert.notEqual(windowState(PALETTE, app.pid), "viewable");
  });

  after(async () => {
    releaseClipboard();
    await app?.stop();
  });

  it("copies the chosen note's body with Enter, and the running watcher records no clip", async () => {
    assert.equal((await driver.call("start_clipboard_watch")).ok, true);
    const clipsBefore = clipFiles(root);

    await summon();
    type("quokka");
    await enterOnRow("Quokka stew");
    const body = "Quokka stew: carrots, leeks and patience.";
    assert.equal(clipboardText(app.home), body);

    // The same text from another holder: the watcher, running again after
    // the copy, reads it and has nothing new to store.
    putOnClipboard(app.home, body);
    await watcherReadClipboard();
    assert.deepEqual(clipFiles(root), clipsBefore);
    await driver.call("stop_clipboard_watch");
  });

  it("unmaps the window on Escape", async () => {
    await summon();
    key("Escape");
    await until("the palette hidden", () => windowState(PALETTE, app.pid) === "hidden");
  });

  it("opens an '@' hit in the main window", async () => {
    await summon();
    type("@quokka");
    await enterOnRow("quokka-recipe.md");
    const notes = ".plx-app-page-mount[data-page-id='notes'][data-active='true']";
    await until("the note open on the notes page", () =>
      driver.execute(`return document.querySelector("${notes}")?.innerText.includes("Quokka stew: carrots") ?? false`));
    assert.equal(windowState("Penlore", app.pid), "viewable");
  });

  it("shows the palette in both themes", async () => {
    for (const theme of ["light", "dark"]) {
      // The palette follows the theme the main window stores.
      await driver.execute(`localStorage.setItem('penlore-theme', '${theme}')`);
      await summon();
      type("quokka");
      await rowShown("Quokka stew");
      await screenshot(driver, `quick-paste-${theme}`);
      key("Escape");
      await until("the palette hidden", () => windowState(PALETTE, app.pid) === "hidden");
    }
  });
});
