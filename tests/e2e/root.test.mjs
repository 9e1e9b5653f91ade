// The root view in the real application: the pages with their sidebar once a
// repository exists, page switches, pictures of the sidebar in both themes,
// and a file dragged in from another program and imported.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { envWithHome, screenshotThemes, startApp, until, X_HELPER } from "./support.mjs";

const CURRENT_PAGE = "return document.querySelector(\".plx-app-page-mount[data-active='true']\")?.dataset.pageId ?? null";

describe("root view with a repository", () => {
  let app;
  before(async () => {
    app = await startApp({ repository: true });
  });
  after(async () => {
    await app?.stop();
  });

  it("shows the sidebar and the dashboard, and switches pages from the sidebar", async () => {
    const { driver } = app;
    await until("the dashboard with the sidebar", async () =>
      (await driver.execute(CURRENT_PAGE)) === "dashboard" &&
      (await driver.execute("return document.querySelector('.plx-sidebar') !== null")));
    await driver.execute("document.querySelector(\".plx-sidebar-item[data-page-id='notes']\").click()");
    await until("the notes page", async () => (await driver.execute(CURRENT_PAGE)) === "notes");
    assert.deepEqual(
      await driver.execute("return [...document.querySelectorAll('.plx-app-page-mount')].map((m) => m.dataset.pageId)"),
      ["dashboard", "notes"]);
    assert.match(await driver.execute("return document.querySelector('.plx-sidebar-version').textContent"),
      /^Penlore Desktop v/);
  });

  it("shows the sidebar in both themes", async () => {
    await screenshotThemes(app.driver, "penlore-sidebar", {
      ready: "return document.querySelector(\".plx-app-page-mount[data-active='true']\") !== null && document.querySelector('.plx-sidebar') !== null",
    });
  });

  it("takes a file dragged from another program and imports it", async () => {
    const { driver, home } = app;
    const documents = join(home, "Documents");
    mkdirSync(documents, { recursive: true });
    const file = join(documents, "dragged-note.md");
    writeFileSync(file, "# Dragged in\n\nFrom another program.\n");

    // A file manager's window in the top left corner, beside the centred main window.
    const source = spawn(X_HELPER, ["drag-source", "0", "0", file], { env: envWithHome(home), stdio: ["ignore", "pipe", "inherit"] });
    let output = "";
    source.stdout.on("data", (d) => (output += d));
    try {
      await until("the drag source window", () => output.includes("ready"));
      const overlayShown = "return document.querySelector(\"[data-testid='drop-overlay']\") !== null";
      // Press in the source and move over the web view; the pauses let the
      // toolkit see a drag begin and the drop target answer.
      execFileSync("xdotool", ["mousemove", "60", "60", "mousedown", "1", "sleep", "0.2", "mousemove", "75", "75",
        "sleep", "0.2", "mousemove", "300", "300", "sleep", "0.2", "mousemove", "640", "400", "sleep", "0.2",
        "mousemove", "650", "410"]);
      await until("the drop overlay while dragging", () => driver.execute(overlayShown));
      execFileSync("xdotool", ["mousemove", "655", "415", "mouseup", "1"]);
      await until("the dropped file in the overlay", () => driver.execute(
        "return document.querySelector('.plx-drop-summary-title')?.textContent === 'dragged-note.md'"));
      await until("the drag source done", () => output.includes("drag-end"));
      assert.deepEqual(await driver.execute(
        "return [...document.querySelectorAll('.plx-drop-action')].map((a) => a.dataset.action)"), ["open", "import"]);

      await driver.execute("document.querySelector(\"[data-action='import']\").click()");
      await until("the import result", () => driver.execute(
        "return document.querySelector(\"[data-testid='import-result']\")?.textContent.includes('Imported 1 file(s)') === true"));
      const stored = join(home, ".penlore", "imports", "dragged-note.md");
      assert.ok(existsSync(stored), stored);
      assert.match(readFileSync(stored, "utf8"), /# Dragged in/);
      assert.equal(await driver.execute(CURRENT_PAGE), "imports");
      assert.ok(existsSync(file), "the original stays where it was");
    } finally {
      source.kill();
    }
  });
});
